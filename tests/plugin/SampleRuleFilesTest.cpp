// The crafted files of a rule of samples (tests/fixtures/SampleRuleFiles.h
// makes them), decoded through the entry point.
#include "PluginTestSupport.h"
#include "ReferenceYCbCr.h"
#include "TempDir.h"

#include "DpxFixture.h"
#include "SampleRuleFiles.h"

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
using fixture::kSampleRuleHeight, fixture::kSampleRuleWidth;

// The hand-worked R, G, B of each pixel of row y.
std::vector<std::array<double, 3>> HandRGB(const fixture::YCbCrRuleFile& f, uint32_t y) {
    const auto s = fixture::YCbCrRuleRow(f, y);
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
    const char* row = frame.pixels + static_cast<std::ptrdiff_t>(kSampleRuleHeight - 1 - y) * frame.rowBytes;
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
    for (const fixture::YCbCrRuleFile& f : fixture::YCbCrRuleFiles()) {
        SCOPED_TRACE(f.name);
        Opened o(kData / "rules" / f.name);
        ASSERT_EQ(o.info, 0);
        hostlib::FramePtr frame;
        ASSERT_EQ(o.clip.GetSourceFrame(uint32_t(Layout::BGRA32F), frame), 0);
        const double top = double((1u << f.bits) - 1);
        for (uint32_t y = 0; y < kSampleRuleHeight; ++y) {
            const auto want = HandRGB(f, y);
            for (uint32_t x = 0; x < kSampleRuleWidth; ++x)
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
    Opened o(kData / fixture::kFloatSpecialsRuleFile, &record);
    ASSERT_EQ(o.info, 0);
    const std::vector<float> samples = fixture::FloatSpecialRuleSamples();
    for (const Layout layout : {Layout::BGRA32F, Layout::BGRA8U}) {
        SCOPED_TRACE(uint32_t(layout));
        hostlib::FramePtr frame;
        ASSERT_EQ(o.clip.GetSourceFrame(uint32_t(layout), frame), 0);
        const float alphaTop = layout == Layout::BGRA8U ? 255.0f : 1.0f;
        for (uint32_t y = 0; y < kSampleRuleHeight; ++y) {
            const auto reference = PixelOf(*frame, uint32_t(layout), 0, y);
            const float black = reference[0], white = reference[1];
            ASSERT_NE(black, white);
            ASSERT_GT(black, 0.0f) << "the record's black is no level 0";
            for (uint32_t x = 1; x < kSampleRuleWidth; ++x) {
                const auto px = PixelOf(*frame, uint32_t(layout), x, y);
                for (std::size_t c = 0; c < 4; ++c) {
                    const float v = samples[(y * kSampleRuleWidth + x) * 4 + c];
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
        fixture::WriteFile(path, fixture::FloatYCbCrFileBytes(descriptor));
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
