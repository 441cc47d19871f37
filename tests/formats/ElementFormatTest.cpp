// How an element's rows are sized: word-aligned, or run on without a gap for
// whole-byte samples when the file's size says so (its last row need not
// carry its end-of-line padding).
#include "DpxFixture.h"
#include "TempDir.h"
#include "formats/ClipFormat.h"
#include "formats/ElementFormat.h"
#include "formats/HeaderRecognition.h"
#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/Plugin.h"
#include "protocol/ResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// GaplessRowsFileBytes (tests/fixtures/SampleRuleFiles.h) made it: 8-bit RGB, 5 x 3, rows of 15 bytes
// and 4 of padding, the last row without its padding.
const fs::path kGapless = fs::path(IMPORTER_TEST_DATA_DIR) / "rules" / "gapless-rows-last-row-without-padding.dpx";
constexpr uint32_t kWidth = 5, kHeight = 3, kPixelBytes = 15, kPadding = 4;
constexpr uint8_t Code(uint32_t sample) { return static_cast<uint8_t>((sample * 37 + 11) % 256); }

ClipFormat Examine(const std::vector<uint8_t>& file, int64_t fileSize) {
    std::vector<uint8_t> header(file.begin(), file.begin() + 2048);
    bool swap = false;
    EXPECT_EQ(RecognizeHeader(header.data(), swap), RES_OK);
    return ExamineClipFormat(header.data(), fileSize);
}

TEST(ElementFormat, GaplessRowsWhoseLastRowLacksItsPadding) {
    const std::vector<uint8_t> file = fixture::ReadFile(kGapless);
    constexpr uint32_t gapless = kPixelBytes + kPadding, aligned = 16 + kPadding;
    ASSERT_EQ(file.size(), 2048 + gapless * (kHeight - 1) + kPixelBytes);
    const ClipFormat f = Examine(file, static_cast<int64_t>(file.size()));
    ASSERT_EQ(f.result, RES_OK);
    EXPECT_FALSE(f.picture.wordRows);
    EXPECT_EQ(f.rows.offset, 2048u);
    EXPECT_EQ(f.rows.rowBytes, gapless);
    EXPECT_EQ(f.rows.pixelBytes, kPixelBytes);

    // The same header over other sizes: gapless rows only where word-aligned
    // ones do not fit and gapless ones do, the last row's padding not needed.
    const std::size_t needGapless = file.size(), needAligned = 2048 + aligned * (kHeight - 1) + 16;
    const struct {
        int64_t size;
        uint32_t rowBytes;
    } sizes[] = {
        {-1, aligned},  // unknown
        {int64_t(needGapless) - 1, aligned},  // neither fits: as the header says
        {int64_t(needGapless), gapless},
        {int64_t(needAligned) - 1, gapless},
        {int64_t(needAligned), aligned},
        {int64_t(needGapless + kPadding), aligned},  // the last row's padding too: aligned rows fit
    };
    for (const auto& s : sizes) {
        const ClipFormat g = Examine(file, s.size);
        ASSERT_EQ(g.result, RES_OK) << s.size;
        EXPECT_EQ(g.rows.rowBytes, s.rowBytes) << s.size;
        EXPECT_EQ(g.rows.pixelBytes, s.rowBytes - kPadding) << s.size;
    }
}

// The frame takes each row from its gapless place, the padding skipped.
TEST(ElementFormat, GaplessRowsDecodeFromTheirPlaces) {
    std::string error;
    auto plugin = hostlib::Plugin::Load(IMPORTER_PLUGIN_PATH, error);
    ASSERT_TRUE(plugin) << error;
    TempDir dir;
    fs::copy_file(kGapless, dir / "g.dpx");
    hostlib::Clip clip(plugin);
    ASSERT_EQ(clip.Open(dir / "g.dpx"), 0);
    ASSERT_EQ(clip.GetClipInfo(), 0);
    hostlib::FramePtr frame;
    ASSERT_EQ(clip.GetSourceFrame(static_cast<uint32_t>(hostlib::Layout::BGRA8U), frame), 0);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const char* row = frame->pixels + std::ptrdiff_t(kHeight - 1 - y) * frame->rowBytes;  // bottom-up
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t k = y * kPixelBytes + 3 * x;
            uint8_t bgra[4];
            std::memcpy(bgra, row + 4 * x, 4);
            EXPECT_EQ(bgra[2], Code(k)) << x << "," << y;
            EXPECT_EQ(bgra[1], Code(k + 1)) << x << "," << y;
            EXPECT_EQ(bgra[0], Code(k + 2)) << x << "," << y;
        }
    }
}

// Which samples may run on without a gap: whole bytes (8, 16, filled 12),
// never packed ones, nor Cineon's words.
TEST(ElementFormat, RowBytesAlignedAndGapless) {
    const struct Case {
        const char* name;
        int32_t bits;
        SamplePacking packing;
        bool cineonWords;
        uint32_t aligned, gapless;  // 5 RGB pixels, padding 4
    } cases[] = {
        {"8-bit", 8, SamplePacking::FilledA, false, 20, 19},
        {"16-bit", 16, SamplePacking::FilledA, false, 36, 34},
        {"12-bit method A", 12, SamplePacking::FilledA, false, 36, 34},
        {"12-bit method B", 12, SamplePacking::FilledB, false, 36, 34},
        {"12-bit packed", 12, SamplePacking::Packed, false, 28, 28},
        {"10-bit filled", 10, SamplePacking::FilledA, false, 24, 24},
        {"Cineon 8-bit", 8, SamplePacking::FilledA, true, 20, 20},
    };
    for (const Case& c : cases) {
        ElementFormat f;
        f.bits = c.bits;
        f.packing = c.packing;
        f.cineonWords = c.cineonWords;
        f.rowPadding = kPadding;
        EXPECT_EQ(ElementRowBytes(f, kWidth), c.aligned) << c.name;
        f.wordRows = false;
        EXPECT_EQ(ElementRowBytes(f, kWidth), c.gapless) << c.name;
    }
}

} // namespace
