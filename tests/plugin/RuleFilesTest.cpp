// The crafted files of tests/data named after a rule, through the entry
// point: they are what the fixture code makes, and each holds its rule.
#include "PluginTestSupport.h"

#include "DpxFixture.h"
#include "RuleFiles.h"

#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"

#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using hostlib::Layout;

fs::path DataFile(const std::string& path) { return fs::path(IMPORTER_TEST_DATA_DIR) / path; }

TEST(RuleFiles, AreWhatTheFixtureMakes) {
    for (const fixture::RuleFile& f : fixture::RuleFiles())
        EXPECT_EQ(fixture::ReadFile(DataFile(f.path)), f.bytes) << f.path << ": run make_rule_files tests/data";
}

// The A of each pixel of the clip's float frame, first file row first.
std::vector<float> FrameAlpha(const std::string& path) {
    hostlib::Clip clip(ThePlugin());
    EXPECT_EQ(clip.Open(DataFile(path).string()), 0);
    EXPECT_EQ(clip.GetClipInfo(), 0);
    hostlib::FramePtr frame;
    EXPECT_EQ(clip.GetSourceFrame(static_cast<uint32_t>(Layout::BGRA32F), frame), 0);
    std::vector<float> a;
    if (!frame) return a;
    for (uint32_t y = 0; y < fixture::kRuleHeight; ++y)
        for (uint32_t x = 0; x < fixture::kRuleWidth; ++x) {
            float bgra[4];
            std::memcpy(bgra, frame->pixels + std::ptrdiff_t(fixture::kRuleHeight - 1 - y) * frame->rowBytes + 16 * x,
                        16);
            a.push_back(bgra[3]);
        }
    return a;
}

// Filled 10-bit alpha rows fill each word from the bottom, as luma rows do,
// the last word of a row holding one sample.
TEST(RuleFiles, TenBitFilledAlphaElementWordOrder) {
    const auto codes = fixture::RuleAlphaCodes(10);
    const auto a = FrameAlpha("rules/alpha-element-10bit-filled-word-order.dpx");
    ASSERT_EQ(a.size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(a[i], codes[i] / 1023.0f) << i;
}

// An alpha element is the picture's A only at the picture's depth and when
// the file holds its rows; otherwise the frame is opaque and whole.
TEST(RuleFiles, AlphaElementNotOfThePictureIsNotItsAlpha) {
    for (const char* path : {"rules/alpha-element-depth-8-under-10.dpx", "bad/alpha-element-past-end.dpx"}) {
        const auto a = FrameAlpha(path);
        ASSERT_EQ(a.size(), std::size_t{fixture::kRuleWidth * fixture::kRuleHeight}) << path;
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], 1.0f) << path << " " << i;
    }
}

// A 4:2:2 file that ends inside a pair of its last row is described, but
// its frame fails in every layout: no sample is read from past the end.
TEST(RuleFiles, YCbCr422RowCutInsideAPair) {
    hostlib::Clip clip(ThePlugin());
    ASSERT_EQ(clip.Open(DataFile("bad/ycbcr422-row-cut-inside-pair.dpx").string()), 0);
    ASSERT_EQ(clip.GetClipInfo(), 0);
    for (const Layout layout : {Layout::BGRA8U, Layout::BGRA32F}) {
        hostlib::FramePtr frame;
        EXPECT_EQ(clip.GetSourceFrame(static_cast<uint32_t>(layout), frame), 22);
        EXPECT_FALSE(frame);
    }
}

} // namespace
