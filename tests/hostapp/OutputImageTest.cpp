// The images importhost writes: RGB of the kind the options ask for, from
// the layout that keeps the output's precision, carrying the clip's pixel
// aspect and time code.
#include "DpxFixture.h"
#include "ImageReadBack.h"
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include "hostlib/ImageWriter.h"

#include <ImfFloatAttribute.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Channels = std::vector<std::pair<std::string, Imf::PixelType>>;

enum class Clip { Filled10, Packed10, Sixteen, Cineon10 };

fixture::PictureRecipe Picture(Clip kind) {
    fixture::PictureRecipe s;
    s.width = 32;
    s.height = 8;
    if (kind == Clip::Packed10) s.encoding = fixture::Encoding::Packed10, s.byteOrder = fixture::ByteOrder::LittleEndian;
    if (kind == Clip::Sixteen) s.encoding = fixture::Encoding::Sixteen;
    if (kind == Clip::Cineon10) s.format = fixture::FileFormat::Cineon;
    return s;
}

const char* Name(Clip kind) {
    switch (kind) {
    case Clip::Filled10: return "filled10.dpx";
    case Clip::Packed10: return "packed10.dpx";
    case Clip::Sixteen: return "sixteen.dpx";
    case Clip::Cineon10: return "cineon10.cin";
    }
    return "";
}

// Every kind of clip, written once into the folder.
std::string Write(const TempDir& dir, Clip kind) {
    const std::string path = dir / Name(kind);
    if (!std::filesystem::exists(path)) Picture(kind).WriteTo(path);
    return path;
}

RunResult Convert(const std::string& in, const std::string& out, const std::string& options) {
    return RunImporthost("convert " + Quote(in) + " " + Quote(out) + " " + options);
}

// What kind of image a file is: "png 16 rgb", "exr half rgb", ...
std::string KindOf(const std::string& path) {
    if (path.ends_with(".png")) {
        const PngRead png = ReadPng(path);
        if (!png.ok) return "unreadable png";
        return fmt::format("png {} {}", png.bitDepth, png.channels == 3 ? "rgb" : fmt::format("{} channels", png.channels));
    }
    const ExrRead exr = ReadExr(path);
    if (exr.channels == Channels{{"B", Imf::FLOAT}, {"G", Imf::FLOAT}, {"R", Imf::FLOAT}}) return "exr float rgb";
    if (exr.channels == Channels{{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}}) return "exr half rgb";
    return fmt::format("exr with {} channels", exr.channels.size());
}

struct Output {
    const char* file;
    const char* options;
    const char* kind;
};
constexpr Output kOutputs[] = {
    {"out.png", "", "png 16 rgb"},
    {"out.png", "--depth 8", "png 8 rgb"},
    {"out.exr", "", "exr float rgb"},
    {"out.exr", "--half", "exr half rgb"},
};

TEST(OutputImage, EveryClipGivesRgbOfTheAskedKind) {
    TempDir dir;
    for (Clip clip : {Clip::Filled10, Clip::Packed10, Clip::Sixteen, Clip::Cineon10})
        for (const char* preset : {"", "--preset video", "--preset over-range"})
            for (const Output& o : kOutputs) {
                const std::string in = Write(dir, clip), out = dir / o.file;
                std::filesystem::remove(out);
                const auto r = Convert(in, out, std::string(o.options) + " " + preset);
                ASSERT_EQ(r.status, 0) << Name(clip) << " " << o.options << " " << preset << "\n" << r.out;
                EXPECT_EQ(KindOf(out), o.kind) << Name(clip) << " " << o.options << " " << preset;
            }
}

TEST(OutputImage, PassThroughCodesKeepTheirValue) {
    TempDir dir;
    const std::string in = Write(dir, Clip::Filled10);
    const auto codes = Picture(Clip::Filled10).ResolvedCodes();
    ASSERT_EQ(Convert(in, dir / "a.png", "").status, 0);
    ASSERT_EQ(Convert(in, dir / "a.exr", "").status, 0);
    const PngRead png = ReadPng(dir / "a.png");
    const ExrRead exr = ReadExr(dir / "a.exr");
    ASSERT_EQ(png.samples.size(), codes.size() * 3);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const uint16_t rgb[3] = {codes[i].r, codes[i].g, codes[i].b};
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(png.samples[3 * i + k], std::lround(rgb[k] * 65535.0 / 1023.0)) << i;
            EXPECT_FLOAT_EQ(exr.rgb[3 * i + k], rgb[k] / 1023.0f) << i;
        }
    }

    // 16-bit samples come through the host's 15-bit range: within one step.
    const std::string in16 = Write(dir, Clip::Sixteen);
    const auto codes16 = Picture(Clip::Sixteen).ResolvedCodes();
    ASSERT_EQ(Convert(in16, dir / "b.png", "").status, 0);
    const PngRead png16 = ReadPng(dir / "b.png");
    ASSERT_EQ(png16.samples.size(), codes16.size() * 3);
    for (std::size_t i = 0; i < codes16.size(); ++i)
        EXPECT_NEAR(png16.samples[3 * i], codes16[i].r, 1.0) << i;
}

// Without --layout the image must be what the named layout gives; where a
// coarser layout would give another image, it must not be that one.
TEST(OutputImage, LayoutChoiceKeepsTheOutputsPrecision) {
    struct Case {
        Clip clip;
        const char* options;
        const char* sameAs;
        const char* differsFrom;
    } cases[] = {
        {Clip::Filled10, "", "rgb10", ""},
        {Clip::Filled10, "--depth 8", "rgb10", ""},
        {Clip::Filled10, "--preset video", "bgra32f", "bgra8"},
        {Clip::Filled10, "--preset video --depth 8", "bgra8", ""},
        {Clip::Packed10, "", "bgra32f", "bgra8"},
        {Clip::Packed10, "--depth 8", "bgra8", ""},
        {Clip::Sixteen, "", "bgra32f", ""},  // every 16-bit code as it is
        {Clip::Sixteen, "--depth 8", "bgra15u", ""},
        {Clip::Sixteen, "--preset standard", "bgra32f", "bgra8"},
        {Clip::Cineon10, "--preset over-range", "bgra32f", "bgra8"},
    };
    TempDir dir;
    for (const Case& c : cases)
        for (const char* out : {"out.png", "out.exr"}) {
            const std::string options = c.options;
            if (std::string(out).ends_with(".exr") && options.find("--depth") != std::string::npos) continue;
            const std::string in = Write(dir, c.clip), chosen = dir / out;
            const std::string named = dir / ("named." + std::string(out)), other = dir / ("other." + std::string(out));
            SCOPED_TRACE(fmt::format("{} {} {}", Name(c.clip), options, out));
            ASSERT_EQ(Convert(in, chosen, options).status, 0);
            ASSERT_EQ(Convert(in, named, options + " --layout " + c.sameAs).status, 0);
            EXPECT_EQ(fixture::ReadFile(chosen), fixture::ReadFile(named));
            if (*c.differsFrom) {
                ASSERT_EQ(Convert(in, other, options + " --layout " + c.differsFrom).status, 0);
                EXPECT_NE(fixture::ReadFile(chosen), fixture::ReadFile(other));
            }
        }
}

TEST(OutputImage, AnyOfferedLayoutToEitherFormatAndOnlyOfferedOnes) {
    struct Case {
        Clip clip;
        const char* options;
        int status;
        const char* offered;  // as the failure lists them
    } cases[] = {
        {Clip::Filled10, "--preset video --layout bgra8", 0, ""},
        {Clip::Filled10, "--preset video --layout bgra32f", 0, ""},
        {Clip::Sixteen, "--layout bgra15u", 0, ""},
        {Clip::Filled10, "--layout rgb10", 0, ""},
        {Clip::Filled10, "--layout bgra8", 1, "rgb10"},
        {Clip::Filled10, "--preset video --layout rgb10", 1, "bgra8, bgra32f"},
        {Clip::Packed10, "--layout rgb10", 1, "bgra8, bgra32f"},
        {Clip::Sixteen, "--layout bgra32f", 0, ""},
        {Clip::Sixteen, "--layout bgra8", 1, "bgra15u, bgra32f"},
        {Clip::Sixteen, "--preset video --layout bgra15u", 1, "bgra8, bgra32f"},
    };
    TempDir dir;
    for (const Case& c : cases)
        for (const Output& o : kOutputs) {
            const std::string in = Write(dir, c.clip), out = dir / o.file;
            std::filesystem::remove(out);
            SCOPED_TRACE(fmt::format("{} {} {} {}", Name(c.clip), c.options, o.file, o.options));
            const auto r = Convert(in, out, std::string(c.options) + " " + o.options);
            ASSERT_EQ(r.status, c.status) << r.out;
            if (c.status == 0) {
                EXPECT_EQ(KindOf(out), o.kind);
                continue;
            }
            EXPECT_THAT(r.out, HasSubstr(Name(c.clip)));
            EXPECT_THAT(r.out, HasSubstr(std::string("it offers ") + c.offered + "\n"));
            EXPECT_FALSE(std::filesystem::exists(out));
        }
}

TEST(OutputImage, InfoListsTheOfferedLayouts) {
    TempDir dir;
    const std::string filled = Write(dir, Clip::Filled10), packed = Write(dir, Clip::Packed10),
                      sixteen = Write(dir, Clip::Sixteen);
    fixture::PictureRecipe refused;
    refused.bitSize = 64;
    refused.WriteTo(dir / "twelve.dpx");

    const auto text = RunImporthost("info " + Quote(filled) + " " + Quote(packed) + " " + Quote(sixteen));
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_THAT(text.out, HasSubstr("layouts         rgb10\n"));
    EXPECT_THAT(text.out, HasSubstr("layouts         bgra8, bgra32f\n"));
    EXPECT_THAT(text.out, HasSubstr("layouts         bgra15u, bgra32f\n"));

    const auto layouts = [](const std::string& args) {
        std::vector<std::vector<std::string>> each;
        for (const auto& clip : nlohmann::json::parse(RunSeparately("info --json " + args).out))
            each.push_back(clip.at("layouts"));
        return each;
    };
    EXPECT_EQ(layouts(Quote(filled) + " " + Quote(packed) + " " + Quote(dir / "twelve.dpx")),
              (std::vector<std::vector<std::string>>{{"rgb10"}, {"bgra8", "bgra32f"}, {}}))
        << "a clip that cannot be decoded offers none";

    // The clip's saved settings decide what it offers.
    ASSERT_EQ(RunImporthost("settings " + Quote(filled) + " --preset video --ok").status, 0);
    EXPECT_EQ(layouts(Quote(filled)), (std::vector<std::vector<std::string>>{{"bgra8", "bgra32f"}}));
}

TEST(OutputImage, OneShotGivesOneImageKind) {
    TempDir dir;
    // The lowest frame is 10-bit, so the shot's settings suit every frame.
    const Clip frames[] = {Clip::Filled10, Clip::Sixteen, Clip::Packed10, Clip::Sixteen, Clip::Filled10};
    for (std::size_t n = 0; n < std::size(frames); ++n) {
        auto picture = Picture(frames[n]);
        if (n == 3) picture.byteOrder = fixture::ByteOrder::LittleEndian;
        picture.WriteTo(dir / fmt::format("shot.{:04d}.dpx", n + 1));
    }
    for (const Output& o : kOutputs) {
        const std::string out = std::string(o.file).replace(3, 0, ".####");
        const auto r = RunImporthost("convert --quiet " + Quote(dir / "shot.####.dpx") + " " + Quote(dir / out) + " " +
                                     o.options);
        ASSERT_EQ(r.status, 0) << o.file << " " << o.options << "\n" << r.out;
        for (std::size_t n = 1; n <= std::size(frames); ++n) {
            const std::string image = dir / std::string(out).replace(3, 5, fmt::format(".{:04d}", n));
            EXPECT_EQ(KindOf(image), o.kind) << image;
        }
    }
}

uint32_t Bcd(int h, int m, int s, int f) {
    auto b = [](int v) { return static_cast<uint32_t>((v / 10) << 4 | (v % 10)); };
    return b(h) << 24 | b(m) << 16 | b(s) << 8 | b(f);
}

TEST(OutputImage, ImagesCarryTheClipsAspectAndTimeCode) {
    struct Case {
        uint32_t aspectH, aspectV;
        uint32_t timeCode;
        float rate;
        std::optional<std::pair<uint32_t, uint32_t>> phys;
        float exrAspect;
        int frame;  // of the EXR time code, -1: none
        bool dropFrame, secondField;
        std::optional<std::pair<int, unsigned>> fps;
    } cases[] = {
        {2, 1, Bcd(1, 23, 45, 12), 24.0f, std::make_pair(1u, 2u), 2.0f, 12, false, false, std::nullopt},
        {1, 1, Bcd(1, 23, 45, 12), 25.0f, std::nullopt, 1.0f, 12, false, false, std::make_pair(25, 1u)},
        {10, 11, Bcd(1, 23, 45, 12) | 0x40, 29.97f, std::make_pair(11u, 10u), 10.0f / 11.0f, 12, true, false,
         std::make_pair(30000, 1001u)},
        // From 50 fps the importer counts single frames: 01:23:45:25 is the second of pair 12.
        {1, 1, Bcd(1, 23, 45, 12) | 0x8000, 50.0f, std::nullopt, 1.0f, 12, false, true, std::make_pair(50, 1u)},
        {1, 1, Bcd(1, 23, 45, 12), 60.0f, std::nullopt, 1.0f, 12, false, false, std::nullopt},
        // Beyond what pixelAspectRatio holds, either way: the nearest it
        // holds, and the ratio as it is in an attribute of its own.
        {1, 4294967295u, fixture::kUndefined, 24.0f, std::make_pair(2147483647u, 1u), 1e-6f, -1, false, false,
         std::nullopt},
        {2000000, 1, fixture::kUndefined, 24.0f, std::make_pair(1u, 2000000u), 1e6f, -1, false, false, std::nullopt},
        {fixture::kUndefined, 1, fixture::kUndefined, 24.0f, std::nullopt, 1.0f, -1, false, false, std::nullopt},
        {0, 0, Bcd(1, 23, 45, 0) | 0x0C, 24.0f, std::nullopt, 1.0f, -1, false, false, std::nullopt},  // not a digit
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto picture = Picture(Clip::Filled10);
        picture.pixelAspectHorizontal = c.aspectH;
        picture.pixelAspectVertical = c.aspectV;
        picture.timeCode = c.timeCode;
        picture.frameRate = c.rate;
        picture.WriteTo(dir / "clip.dpx");
        SCOPED_TRACE(fmt::format("aspect {}:{}, time code {:08x} at {}", c.aspectH, c.aspectV, c.timeCode, c.rate));
        ASSERT_EQ(Convert(dir / "clip.dpx", dir / "a.png", "").status, 0);
        ASSERT_EQ(Convert(dir / "clip.dpx", dir / "a.exr", "--half").status, 0);
        EXPECT_EQ(ReadPng(dir / "a.png").phys, c.phys);
        const ExrRead exr = ReadExr(dir / "a.exr");
        EXPECT_FLOAT_EQ(exr.pixelAspect, c.exrAspect);
        const Imf::InputFile file((dir / "a.exr").c_str());
        const auto* exact = file.header().findTypedAttribute<Imf::FloatAttribute>(hostlib::kClipPixelAspectAttribute);
        const double ratio = double(c.aspectH) / c.aspectV;
        ASSERT_EQ(exact != nullptr, c.aspectH != fixture::kUndefined && (ratio < 1e-6 || ratio > 1e6));
        if (exact) {
            EXPECT_FLOAT_EQ(exact->value(), float(ratio));
        }
        ASSERT_EQ(exr.timecode.has_value(), c.frame >= 0);
        if (exr.timecode) {
            EXPECT_EQ(exr.timecode->hours(), 1);
            EXPECT_EQ(exr.timecode->minutes(), 23);
            EXPECT_EQ(exr.timecode->seconds(), 45);
            EXPECT_EQ(exr.timecode->frame(), c.frame);
            EXPECT_EQ(exr.timecode->dropFrame(), c.dropFrame);
            EXPECT_EQ(exr.timecode->fieldPhase(), c.secondField);
        }
        ASSERT_EQ(exr.framesPerSecond.has_value(), c.fps.has_value());
        if (c.fps) {
            EXPECT_EQ(exr.framesPerSecond->n, c.fps->first);
            EXPECT_EQ(exr.framesPerSecond->d, c.fps->second);
        }
    }
}

TEST(OutputImage, HalfRoundTripsTheFloatImage) {
    TempDir dir;
    // Over Range puts values above 1 into the float image.
    for (const auto& [clip, preset] : {std::pair{Clip::Filled10, "--preset over-range"}, {Clip::Sixteen, "--preset video"},
                                       {Clip::Packed10, ""}}) {
        const std::string in = Write(dir, clip);
        ASSERT_EQ(Convert(in, dir / "f.exr", preset).status, 0);
        const auto half = Convert(in, dir / "h.exr", std::string(preset) + " --half");
        ASSERT_EQ(half.status, 0) << half.out;
        const ExrRead f = ReadExr(dir / "f.exr"), h = ReadExr(dir / "h.exr");
        EXPECT_EQ(h.channels, (Channels{{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}}));
        ASSERT_EQ(f.rgb.size(), h.rgb.size());
        if (clip == Clip::Filled10) {
            EXPECT_GT(*std::max_element(f.rgb.begin(), f.rgb.end()), 4.0f);
        }
        for (std::size_t i = 0; i < f.rgb.size(); ++i)
            ASSERT_NEAR(h.rgb[i], f.rgb[i], std::max(std::fabs(f.rgb[i]) * 0x1p-11f, 0x1p-24f)) << Name(clip) << " " << i;
    }
}

TEST(OutputImage, FailuresNameTheOutputTheUserGave) {
    TempDir dir;
    const std::string in = Write(dir, Clip::Filled10);
    for (const Output& o : kOutputs) {
        const std::string out = dir / o.file;
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);  // in the way of the image
        const auto r = Convert(in, out, o.options);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.out, HasSubstr("cannot write " + out + ":")) << r.out;
        EXPECT_THAT(r.out, Not(HasSubstr(".partial-")));
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".partial-")));
    }
    // Options of the other format are bad arguments.
    EXPECT_EQ(Convert(in, dir / "x.png", "--half").status, 2);
    EXPECT_EQ(Convert(in, dir / "x.exr", "--depth 8").status, 2);
    EXPECT_EQ(Convert(in, dir / "x.png", "--depth 12").status, 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.exr"));
}

// EXR compression as oiiotool names it, zip by default; dwaa:Q and dwab:Q
// set the DWA quality (a writer's setting the file does not keep: a higher
// level gives a smaller file); anything else is a bad value.
TEST(OutputImage, ExrCompressionByName) {
    TempDir dir;
    const std::string in = dir / "noise.dpx", out = dir / "c.exr";
    std::filesystem::copy_file(std::string(IMPORTER_TEST_DATA_DIR) + "/ffmpeg/noise-16-le.dpx", in);
    const std::pair<const char*, Imf::Compression> cases[] = {
        {"", Imf::ZIP_COMPRESSION},        {"none", Imf::NO_COMPRESSION},   {"rle", Imf::RLE_COMPRESSION},
        {"zips", Imf::ZIPS_COMPRESSION},   {"zip", Imf::ZIP_COMPRESSION},   {"piz", Imf::PIZ_COMPRESSION},
        {"pxr24", Imf::PXR24_COMPRESSION}, {"b44", Imf::B44_COMPRESSION},   {"b44a", Imf::B44A_COMPRESSION},
        {"dwaa", Imf::DWAA_COMPRESSION},   {"dwab", Imf::DWAB_COMPRESSION}, {"dwaa:45", Imf::DWAA_COMPRESSION},
        {"dwab:120.5", Imf::DWAB_COMPRESSION},
    };
    for (const auto& [option, method] : cases) {
        SCOPED_TRACE(option);
        ASSERT_EQ(Convert(in, out, *option ? std::string("--compression ") + option : "").status, 0);
        EXPECT_EQ(Imf::InputFile(out.c_str()).header().compression(), method);
    }
    std::uintmax_t sizes[3];
    const char* levels[] = {"dwaa:1", "dwaa", "dwaa:500"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Convert(in, out, std::string("--compression ") + levels[i]).status, 0);
        sizes[i] = std::filesystem::file_size(out);
    }
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
    ASSERT_EQ(Convert(in, dir / "d45.exr", "--compression dwaa:45").status, 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "d45.exr"), sizes[1]) << "45 is OpenEXR's default level";

    // Up to the highest quality taken the picture survives; past it OpenEXR
    // quantises it away, so those are refused.
    for (const char* edge : {"dwab:0", "dwaa:100000", "dwab:1e5"}) {
        ASSERT_EQ(Convert(in, out, std::string("--compression ") + edge).status, 0) << edge;
        const auto read = ReadExr(out);
        double sum = 0;
        for (float v : read.rgb) sum += v;
        EXPECT_GT(sum / double(read.rgb.size()), 0.1) << edge << ": the picture is gone";
    }
    for (const char* bad : {"lzw", "zip:4", "dwaa:", "dwaa:x", "dwaa:-1", "DWAA", "dwaa:100000.01", "dwab:1e6",
                            "dwaa:inf", "dwaa:nan"}) {
        const auto r = Convert(in, out, std::string("--compression ") + bad);
        EXPECT_EQ(r.status, 2) << bad << r.out;
        EXPECT_THAT(r.out, HasSubstr("--compression")) << bad;
    }
    EXPECT_EQ(Convert(in, dir / "c.png", "--compression piz").status, 2);
}

} // namespace
