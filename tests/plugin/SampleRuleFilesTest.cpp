// Files made for one conversion rule each (tests/data/rules, and the bad
// ones in tests/data/bad), decoded through the entry point. The recipes below
// make them; after a change to a recipe, remake the files:
//   IMPORTER_REMAKE_GOLDEN=1 build/default/bin/test_plugin --gtest_filter='SampleRuleFiles.*'
#include "PluginTestSupport.h"
#include "ReferenceYCbCr.h"
#include "TempDir.h"

#include "DpxFixture.h"

#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "protocol/ResultCodes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

namespace fs = std::filesystem;
using hostlib::Layout;

const fs::path kData = IMPORTER_TEST_DATA_DIR;
constexpr std::size_t kElement = 780;  // element 1
constexpr uint32_t kWidth = 6, kHeight = 2;

// A big-endian DPX header of one element from the fixture, with these rows
// (each already starting on a 32-bit word) as its data.
std::vector<uint8_t> DpxWith(uint8_t descriptor, uint8_t bits, uint16_t packing, uint8_t colorimetric,
                             const std::vector<uint8_t>& rows) {
    fixture::PictureRecipe picture;
    picture.encoding = fixture::Encoding::Sixteen;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.descriptor = descriptor;
    picture.bitSize = bits;
    picture.packing = packing;
    std::vector<uint8_t> file = picture.Build();
    file.resize(picture.imageOffset);
    file.insert(file.end(), rows.begin(), rows.end());
    fixture::Poke8(file, kElement + 22, colorimetric);
    fixture::Poke32(file, 16, static_cast<uint32_t>(file.size()), picture.byteOrder);
    return file;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * k)));
}

// --- the YCbCr constants ----------------------------------------------------

struct YCbCrFile {
    const char* name;
    int bits;
    bool rec601;
    bool subsampled;
};
constexpr YCbCrFile kYCbCrFiles[] = {
    {"ycbcr-constants-rec709-422-10.dpx", 10, false, true},
    {"ycbcr-constants-rec601-444-8.dpx", 8, true, false},
};

const std::array<reference::YCbCrSample, 6>& Samples(int bits) {
    return bits == 8 ? reference::kYCbCr8 : reference::kYCbCr10;
}

// Row y holds the samples in order, row 1 in reverse.
std::vector<reference::YCbCrSample> RowSamples(const YCbCrFile& f, uint32_t y) {
    std::vector<reference::YCbCrSample> s(Samples(f.bits).begin(), Samples(f.bits).end());
    if (y == 1) std::reverse(s.begin(), s.end());
    return s;
}

// The row's samples in file order: Cb Y Cr, or Cb Y Cr Y per pair (the even
// pixel's chroma).
std::vector<uint16_t> FileOrder(const YCbCrFile& f, const std::vector<reference::YCbCrSample>& s) {
    std::vector<uint16_t> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!f.subsampled) out.insert(out.end(), {uint16_t(s[i].cb), uint16_t(s[i].y), uint16_t(s[i].cr)});
        else if (i % 2 == 0)
            out.insert(out.end(), {uint16_t(s[i].cb), uint16_t(s[i].y), uint16_t(s[i].cr), uint16_t(s[i + 1].y)});
    }
    return out;
}

std::vector<uint8_t> YCbCrBytes(const YCbCrFile& f) {
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
        const std::vector<uint16_t> samples = FileOrder(f, RowSamples(f, y));
        if (f.bits == 8) {
            for (uint16_t v : samples) rows.push_back(uint8_t(v));
            rows.resize((rows.size() + 3) / 4 * 4);  // rows start on a 32-bit word
        } else {
            for (std::size_t i = 0; i < samples.size(); i += 3) {  // filled, method A, first on top
                uint32_t word = 0;
                for (std::size_t k = 0; k < 3 && i + k < samples.size(); ++k)
                    word |= uint32_t{samples[i + k]} << (22 - 10 * k);
                PutBig32(rows, word);
            }
        }
    }
    return DpxWith(f.subsampled ? 100 : 102, uint8_t(f.bits), f.bits == 10 ? 1 : 0, f.rec601 ? 7 : 6, rows);
}

// The hand-worked R, G, B of each pixel of row y.
std::vector<std::array<double, 3>> HandRGB(const YCbCrFile& f, uint32_t y) {
    const auto s = RowSamples(f, y);
    std::vector<std::array<double, 3>> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::size_t pair = f.subsampled ? i / 2 * 2 : i;
        double cb = s[pair].cb, cr = s[pair].cr;
        if (f.subsampled && i % 2 == 1) {
            const auto& next = pair + 2 < s.size() ? s[pair + 2] : s[pair];  // the last: its own pair's
            cb = (cb + next.cb) / 2.0;
            cr = (cr + next.cr) / 2.0;
        }
        out.push_back(reference::VideoYCbCrToRGB(f.bits, f.rec601, s[i].y, cb, cr));
    }
    return out;
}

// --- NaN in float RGBA under a converting table -------------------------------

const char* const kFloatSpecialsFile = "nan-in-float-rgba-under-a-converting-table.dpx";

// Pixel 0 holds the references (R 0, G 1); the others the specials in every
// channel. Row 1 repeats row 0 shifted by one sample.
std::vector<float> FloatSpecialSamples() {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {nan, inf, -inf, -0.0f, std::bit_cast<float>(0xFFC00001u)};
    std::vector<float> out;
    for (uint32_t y = 0; y < kHeight; ++y) {
        out.insert(out.end(), {0.0f, 1.0f, 0.5f, 1.0f});
        for (uint32_t i = 0; i < (kWidth - 1) * 4; ++i) out.push_back(specials[(i + y) % std::size(specials)]);
    }
    return out;
}

std::vector<uint8_t> FloatSpecialsBytes() {
    std::vector<uint8_t> rows;
    for (float v : FloatSpecialSamples()) PutBig32(rows, std::bit_cast<uint32_t>(v));
    return DpxWith(51, 32, 0, 6, rows);
}

// --- float YCbCr: refused ---------------------------------------------------

std::vector<uint8_t> FloatYCbCrBytes(uint8_t descriptor) {
    std::vector<uint8_t> rows;
    for (uint32_t i = 0; i < kWidth * kHeight * 4; ++i) PutBig32(rows, std::bit_cast<uint32_t>(0.5f));
    return DpxWith(descriptor, 32, 0, 6, rows);
}

// Every file and its recipe.
std::vector<std::pair<fs::path, std::vector<uint8_t>>> Recipes() {
    std::vector<std::pair<fs::path, std::vector<uint8_t>>> out;
    for (const YCbCrFile& f : kYCbCrFiles) out.emplace_back(kData / "rules" / f.name, YCbCrBytes(f));
    out.emplace_back(kData / "rules" / kFloatSpecialsFile, FloatSpecialsBytes());
    out.emplace_back(kData / "bad" / "float-ycbcr.dpx", FloatYCbCrBytes(100));
    return out;
}

TEST(SampleRuleFiles, AreWhatTheirRecipesMake) {
    const bool remake = std::getenv("IMPORTER_REMAKE_GOLDEN") != nullptr;
    for (const auto& [path, bytes] : Recipes()) {
        SCOPED_TRACE(path.string());
        if (remake) fixture::WriteFile(path, bytes);
        EXPECT_EQ(fixture::ReadFile(path), bytes) << "remake the files as the comment on top says";
    }
}

struct Opened {
    TempDir dir;
    hostlib::Clip clip{ThePlugin()};
    int32_t info = -1;
    explicit Opened(const fs::path& file, const ImporterDPXPrefsRec* record = nullptr) {
        const fs::path path = dir / file.filename();
        fs::copy_file(file, path);
        EXPECT_EQ(clip.Open(path.string()), 0);
        if (record) {
            std::vector<uint8_t> bytes(sizeof *record);
            std::memcpy(bytes.data(), record, sizeof *record);
            clip.SetSettings(bytes);
        }
        info = clip.GetClipInfo();
    }
};

// R, G, B, A of pixel x of file row y in a bottom-up BGRA32F or BGRA8 frame
// (bytes as 0..255).
std::array<float, 4> PixelOf(const hostlib::Frame& frame, uint32_t layout, uint32_t x, uint32_t y) {
    const char* row = frame.pixels + static_cast<std::ptrdiff_t>(kHeight - 1 - y) * frame.rowBytes;
    if (layout == uint32_t(Layout::BGRA8U)) {
        const auto* p = reinterpret_cast<const uint8_t*>(row + 4 * x);
        return {float(p[2]), float(p[1]), float(p[0]), float(p[3])};
    }
    float bgra[4];
    std::memcpy(bgra, row + 16 * x, 16);
    return {bgra[2], bgra[1], bgra[0], bgra[3]};
}

// Each pixel is the code of its hand-worked level: the matrix the
// colorimetric code names, video range, 4:2:2 chroma between neighbours.
TEST(SampleRuleFiles, YCbCrConstants) {
    for (const YCbCrFile& f : kYCbCrFiles) {
        SCOPED_TRACE(f.name);
        Opened o(kData / "rules" / f.name);
        ASSERT_EQ(o.info, 0);
        hostlib::FramePtr frame;
        ASSERT_EQ(o.clip.GetSourceFrame(uint32_t(Layout::BGRA32F), frame), 0);
        const double top = double((1u << f.bits) - 1);
        for (uint32_t y = 0; y < kHeight; ++y) {
            const auto want = HandRGB(f, y);
            for (uint32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double code = want[x][std::size_t(c)] * top;
                    ASSERT_GT(std::abs(code - std::floor(code) - 0.5), 1e-3) << "a level meant to round one way";
                    EXPECT_NEAR(PixelOf(*frame, uint32_t(Layout::BGRA32F), x, y)[std::size_t(c)],
                                std::round(code) / top, 1e-5)
                        << "x " << x << " y " << y << " channel " << c;
                }
        }
    }
}

// Under a converting table NaN and -Inf give the level of 0, +Inf that of 1,
// -0 that of 0; alpha 0, 1, 0, 0. In both layouts.
TEST(SampleRuleFiles, NanInFloatRgbaUnderAConvertingTable) {
    ImporterDPXPrefsRec record = MakeDefaultPrefs(16);
    record.convertedBlackPoint = 0.1f;
    record.gamma = 2.2f;
    Opened o(kData / "rules" / kFloatSpecialsFile, &record);
    ASSERT_EQ(o.info, 0);
    const std::vector<float> samples = FloatSpecialSamples();
    for (const Layout layout : {Layout::BGRA32F, Layout::BGRA8U}) {
        SCOPED_TRACE(uint32_t(layout));
        hostlib::FramePtr frame;
        ASSERT_EQ(o.clip.GetSourceFrame(uint32_t(layout), frame), 0);
        const float alphaTop = layout == Layout::BGRA8U ? 255.0f : 1.0f;
        for (uint32_t y = 0; y < kHeight; ++y) {
            const auto reference = PixelOf(*frame, uint32_t(layout), 0, y);
            const float black = reference[0], white = reference[1];
            ASSERT_NE(black, white);
            ASSERT_GT(black, 0.0f) << "the record's black is no level 0";
            for (uint32_t x = 1; x < kWidth; ++x) {
                const auto px = PixelOf(*frame, uint32_t(layout), x, y);
                for (std::size_t c = 0; c < 4; ++c) {
                    const float v = samples[(y * kWidth + x) * 4 + c];
                    const bool top = v == std::numeric_limits<float>::infinity();
                    const float want = c == 3 ? (top ? alphaTop : 0.0f) : top ? white : black;
                    EXPECT_EQ(px[c], want) << "x " << x << " y " << y << " channel " << c << " sample " << v;
                }
            }
        }
    }
}

// Float YCbCr of every YCbCr descriptor is refused at clip description with
// 35, and no frame is made.
TEST(SampleRuleFiles, FloatYCbCrIsRefused) {
    TempDir dir;
    for (const uint8_t descriptor : {100, 101, 102, 103}) {
        SCOPED_TRACE(int{descriptor});
        const fs::path path = dir / ("float-ycbcr-" + std::to_string(descriptor) + ".dpx");
        fixture::WriteFile(path, FloatYCbCrBytes(descriptor));
        Opened o(path);
        EXPECT_EQ(o.info, RES_UNSUPPORTED_IMAGE);
        hostlib::FramePtr frame;
        EXPECT_NE(o.clip.GetSourceFrame(uint32_t(Layout::BGRA32F), frame), 0);
        EXPECT_FALSE(frame);
    }
    Opened bad(kData / "bad" / "float-ycbcr.dpx");
    EXPECT_EQ(bad.info, RES_UNSUPPORTED_IMAGE);
}

} // namespace
