// settings --export-lut: the LUT, applied by another program to the
// normalised codes, gives the importer's float frame.
#include "DpxFixture.h"
#include "ImageReadBack.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfOutputFile.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <algorithm>

namespace {

namespace fs = std::filesystem;

// Every code of the depth once, in rows of 256, the first file row first.
fixture::PictureRecipe Ramp(fixture::Encoding encoding) {
    fixture::PictureRecipe s;
    s.encoding = encoding;
    const uint32_t entries = encoding == fixture::Encoding::Sixteen ? 65536 : 1024;
    s.width = 256;
    s.height = entries / 256;
    for (uint32_t c = 0; c < entries; ++c) {
        const auto v = static_cast<uint16_t>(c);
        s.codes.push_back({v, v, v});
    }
    return s;
}

// The codes as a LUT reads them: code / top code in R, G and B.
void WriteNormalisedCodes(const std::string& path, const fixture::PictureRecipe& s) {
    const float top = static_cast<float>(s.codes.size() - 1);
    std::vector<float> rgb;
    for (const auto& c : s.codes)
        for (int k = 0; k < 3; ++k) rgb.push_back(static_cast<float>(c.r) / top);
    Imf::Header h(static_cast<int>(s.width), static_cast<int>(s.height));
    const char* names[] = {"R", "G", "B"};
    Imf::FrameBuffer fb;
    for (int c = 0; c < 3; ++c) {
        h.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        fb.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgb.data() + c), sizeof(float) * 3,
                                       sizeof(float) * 3 * s.width));
    }
    Imf::OutputFile out(path.c_str(), h);
    out.setFrameBuffer(fb);
    out.writePixels(static_cast<int>(s.height));
}

bool HaveOcioconvert() { return std::system("command -v ocioconvert >/dev/null 2>&1") == 0; }

float WorstDifference(const ExrRead& got, const ExrRead& expected) {
    if (got.rgb.size() != expected.rgb.size()) return INFINITY;
    float worst = 0;
    for (std::size_t i = 0; i < got.rgb.size(); ++i) {
        const float d = std::fabs(got.rgb[i] - expected.rgb[i]);
        worst = std::isnan(d) ? INFINITY : std::max(worst, d);
    }
    return worst;
}

struct LutCase {
    const char* name;
    fixture::Encoding encoding;
    const char* preset;  // as convert --preset takes it
};

class LutExport : public ::testing::TestWithParam<LutCase> {};

TEST_P(LutExport, AppliedByOcioGivesTheImportersFloatFrame) {
    if (!HaveOcioconvert()) GTEST_SKIP() << "ocioconvert (opencolorio-tools) is not installed";
    const LutCase& c = GetParam();
    TempDir dir;
    const auto recipe = Ramp(c.encoding);
    const std::string clip = dir / "ramp.dpx";
    fixture::WriteFile(clip, recipe.Build());
    WriteNormalisedCodes(dir / "codes.exr", recipe);
    const auto ref = RunImporthost("convert " + Quote(clip) + " " + Quote(dir / "ref.exr") + " --preset " + c.preset);
    ASSERT_EQ(ref.status, 0) << ref.out;
    const ExrRead expected = ReadExr(dir / "ref.exr");
    for (const char* ext : {"cube", "spi1d", "clf"}) {
        SCOPED_TRACE(ext);
        const std::string lut = dir / (std::string("conversion.") + ext);
        const auto r = RunImporthost("settings " + Quote(clip) + " --preset " + c.preset + " --export-lut " + Quote(lut));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string out = dir / (std::string("out-") + ext + ".exr");
        const std::string apply = "ocioconvert --lut " + Quote(lut) + " " + Quote(dir / "codes.exr") + " " + Quote(out) +
                                  " >/dev/null 2>&1";
        ASSERT_EQ(std::system(apply.c_str()), 0) << apply;
        EXPECT_LE(WorstDifference(ReadExr(out), expected), 1e-4f);
    }
    // Nothing stored without --ok, nothing written beside the clip.
    EXPECT_FALSE(fs::exists(clip + ".dpxsettings"));
}

INSTANTIATE_TEST_SUITE_P(Presets, LutExport,
                         ::testing::Values(LutCase{"Standard10", fixture::Encoding::Filled10, "standard"},
                                           LutCase{"OverRange10", fixture::Encoding::Filled10, "over-range"},
                                           LutCase{"Video10", fixture::Encoding::Filled10, "video"},
                                           LutCase{"FullRange10", fixture::Encoding::Filled10, "full-range"},
                                           LutCase{"Standard16", fixture::Encoding::Sixteen, "standard"},
                                           LutCase{"OverRange16", fixture::Encoding::Sixteen, "over-range"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Gamma 0.01 takes the log curve past the float range from hi + 116 on:
// frames and LUT alike keep the largest float there, never an infinity, and
// a shot's convert says so once.
TEST(LutExportFile, LevelsPastTheFloatRangeAreTheLargestFloatInFrameAndLut) {
    if (!HaveOcioconvert()) GTEST_SKIP() << "ocioconvert (opencolorio-tools) is not installed";
    TempDir dir;
    fs::create_directory(dir / "shot");
    const auto recipe = Ramp(fixture::Encoding::Filled10);
    for (const char* name : {"ramp.000001.dpx", "ramp.000002.dpx"})
        fixture::WriteFile(std::string(dir / "shot") + "/" + name, recipe.Build());
    WriteNormalisedCodes(dir / "codes.exr", recipe);
    const std::string shot = std::string(dir / "shot") + "/ramp.######.dpx";
    ASSERT_EQ(RunImporthost("settings " + Quote(shot) + " --preset over-range --set gamma=0.01 --ok").status, 0);

    const auto converted = RunImporthost("convert " + Quote(shot) + " " + Quote(dir / "ref.######.exr"));
    ASSERT_EQ(converted.status, 0) << converted.out;
    const std::string said = "past the float range";
    const auto first = converted.out.find(said);
    EXPECT_NE(first, std::string::npos) << converted.out;
    EXPECT_EQ(converted.out.find(said, first + 1), std::string::npos) << "said once a run:\n" << converted.out;
    const ExrRead expected = ReadExr(dir / "ref.000001.exr");
    EXPECT_EQ(*std::max_element(expected.rgb.begin(), expected.rgb.end()), std::numeric_limits<float>::max());
    for (float v : expected.rgb) ASSERT_TRUE(std::isfinite(v));

    const std::string lut = dir / "conversion.cube";
    ASSERT_EQ(RunImporthost("settings " + Quote(shot) + " --export-lut " + Quote(lut)).status, 0);
    const std::string apply = "ocioconvert --lut " + Quote(lut) + " " + Quote(dir / "codes.exr") + " " +
                              Quote(dir / "out.exr") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(apply.c_str()), 0) << apply;
    EXPECT_LE(WorstDifference(ReadExr(dir / "out.exr"), expected), 1e-4f);

    // A conversion that stays in range says nothing.
    const auto plain = RunImporthost("convert " + Quote(shot) + " " + Quote(dir / "std.######.exr") +
                                     " --preset standard");
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.out.find(said), std::string::npos) << plain.out;
}

// Clips of other depths, as other tools wrote them: their codes, normalised,
// are what the importer delivers in float under its neutral settings.
class LutExportOfKind : public ::testing::TestWithParam<const char*> {};

TEST_P(LutExportOfKind, AppliedByOcioGivesTheImportersFloatFrame) {
    if (!HaveOcioconvert()) GTEST_SKIP() << "ocioconvert (opencolorio-tools) is not installed";
    TempDir dir;
    const std::string clip = dir / "clip.dpx";
    fs::copy_file(std::string(IMPORTER_TEST_DATA_DIR) + "/kinds/" + GetParam(), clip);
    ASSERT_EQ(RunImporthost("convert " + Quote(clip) + " " + Quote(dir / "codes.exr")).status, 0);
    for (const char* preset : {"standard", "over-range"}) {
        SCOPED_TRACE(preset);
        const auto ref = RunImporthost("convert " + Quote(clip) + " " + Quote(dir / "ref.exr") + " --preset " + preset);
        ASSERT_EQ(ref.status, 0) << ref.out;
        const std::string lut = dir / "conversion.clf";
        const auto r = RunImporthost("settings " + Quote(clip) + " --preset " + preset + " --export-lut " + Quote(lut));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string apply = "ocioconvert --lut " + Quote(lut) + " " + Quote(dir / "codes.exr") + " " +
                                  Quote(dir / "out.exr") + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(apply.c_str()), 0) << apply;
        EXPECT_LE(WorstDifference(ReadExr(dir / "out.exr"), ReadExr(dir / "ref.exr")), 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LutExportOfKind,
                         ::testing::Values("oiiotool-rgb-uint8.dpx", "oiiotool-rgb-uint12.dpx",
                                           "oiiotool-rgba-float.dpx"),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LutExportFile, StoredRecordOrValuesGivenAndSavedOnlyWithOk) {
    TempDir dir;
    const std::string clip = dir / "ramp.dpx";
    fixture::WriteFile(clip, Ramp(fixture::Encoding::Filled10).Build());
    const std::string set = " --set gamma=2.2 --set input-white=700";
    // The values given, not saved.
    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + set + " --export-lut " + Quote(dir / "given.cube")).status, 0);
    EXPECT_FALSE(fs::exists(clip + ".dpxsettings"));
    // The same values with --ok: the same LUT, and saved as settings --ok saves them.
    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + set + " --ok --export-lut " + Quote(dir / "saved.cube")).status, 0);
    const std::string saved = Slurp(clip + ".dpxsettings");
    EXPECT_EQ(Slurp(dir / "given.cube"), Slurp(dir / "saved.cube"));
    fs::remove(clip + ".dpxsettings");
    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + set + " --ok").status, 0);
    EXPECT_EQ(Slurp(clip + ".dpxsettings"), saved);
    // The stored record, with nothing else given.
    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --export-lut " + Quote(dir / "stored.cube")).status, 0);
    EXPECT_EQ(Slurp(dir / "stored.cube"), Slurp(dir / "given.cube"));
    const std::string cube = Slurp(dir / "stored.cube");
    EXPECT_NE(cube.find("LUT_1D_SIZE 1024\n"), std::string::npos);
}

TEST(LutExportFile, RefusesOtherExtensionsTheClipAndValuesTheDialogRefuses) {
    TempDir dir;
    const std::string clip = dir / "ramp.dpx";
    fixture::WriteFile(clip, Ramp(fixture::Encoding::Filled10).Build());
    const auto ext = RunImporthost("settings " + Quote(clip) + " --export-lut " + Quote(dir / "lut.txt"));
    EXPECT_EQ(ext.status, 2) << ext.out;
    EXPECT_FALSE(fs::exists(dir / "lut.txt"));
    const auto gamma = RunImporthost("settings " + Quote(clip) + " --set gamma=9 --export-lut " + Quote(dir / "l.cube"));
    EXPECT_EQ(gamma.status, 2) << gamma.out;
    EXPECT_NE(gamma.out.find("gamma"), std::string::npos) << gamma.out;
    EXPECT_FALSE(fs::exists(dir / "l.cube"));
    // OK refused by the dialog itself (crossed input points): exit 1, nothing written.
    const auto crossed = RunImporthost("settings " + Quote(clip) + " --set input-black=500 --set input-white=400 "
                                       "--export-lut " + Quote(dir / "c.cube"));
    EXPECT_EQ(crossed.status, 1) << crossed.out;
    EXPECT_FALSE(fs::exists(dir / "c.cube"));
    const std::string before = Slurp(clip);
    const auto self = RunImporthost("settings " + Quote(clip) + " --export-lut " + Quote(clip));
    EXPECT_EQ(self.status, 2) << self.out;
    EXPECT_EQ(Slurp(clip), before);
}

// A clip name that is not UTF-8, with XML's own characters in it, still
// gives a well-formed .clf (read by Python's XML parser); a LUT that cannot
// be written is named as convert names an image it cannot write.
TEST(LutExportFile, AnyClipNameGivesWellFormedXmlAndFailuresNameTheFile) {
    TempDir dir;
    const std::string clip = dir / ("r\xe9" "el <&\"> \xff\xc3.dpx");
    fixture::WriteFile(clip, Ramp(fixture::Encoding::Filled10).Build());
    const std::string lut = dir / "l.clf";
    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --export-lut " + Quote(lut)).status, 0);
    const std::string parse = "python3 -c 'import sys, xml.dom.minidom; d = xml.dom.minidom.parse(sys.argv[1]); "
                              "assert d.documentElement.getAttribute(\"name\").endswith(\"\\ufffd.dpx\")' " + Quote(lut);
    EXPECT_EQ(std::system(parse.c_str()), 0) << Slurp(lut).substr(0, 300);
    // A .cube title cannot escape a quote: it is left out.
    const std::string cube = dir / "l.cube";
    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --export-lut " + Quote(cube)).status, 0);
    const std::string title = Slurp(cube).substr(0, Slurp(cube).find('\n'));
    EXPECT_EQ(std::count(title.begin(), title.end(), '"'), 2) << title;
    EXPECT_NE(title.find("el <&> "), std::string::npos) << title;

    fs::create_directory(dir / "d.clf");
    const auto r = RunImporthost("settings " + Quote(clip) + " --export-lut " + Quote(dir / "d.clf"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(clip + ": cannot write " + (dir / "d.clf") + ": Is a directory"), std::string::npos) << r.out;
}

} // namespace
