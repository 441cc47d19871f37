#include "decode/ConvertBand.h"
#include "protocol/PixelFormats.h"

#include "KernelFixtures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <vector>

using namespace kfix;

namespace {

constexpr uint8_t kPoison = 0xCD;

// The kernel a frame of the first kernels' forms is planned with.
RowKernel FirstKernel(uint32_t layout, int32_t depth, bool packed) {
    RowForm form;
    form.layout = layout, form.bitDepth = depth, form.packed = packed;
    return ChooseRowKernel(form);
}

// A frame with padded rows, as hosts hand them out.
struct TestFrame {
    int32_t width, height, rowBytes;
    std::vector<uint8_t> bytes;
    TestFrame(int32_t w, int32_t h, uint32_t layout)
        : width(w), height(h), rowBytes(w * BytesPerPixel(layout) + 12),
          bytes(size_t(rowBytes) * size_t(h), kPoison) {}
    char* data() { return reinterpret_cast<char*>(bytes.data()); }
    const uint8_t* row(int32_t r) const { return bytes.data() + size_t(r) * size_t(rowBytes); }
    bool RowUntouched(int32_t r) const {
        for (int32_t i = 0; i < rowBytes; ++i)
            if (row(r)[i] != kPoison)
                return false;
        return true;
    }
};

// File rows whose codes identify the row: pixel i of row r has R = r, G = i.
struct Band {
    std::vector<uint8_t> bytes;
    int32_t rowBytes;
};

std::vector<Rgb> RowCodes(int32_t r, int32_t width) {
    std::vector<Rgb> px(width);
    for (int32_t i = 0; i < width; ++i)
        px[i] = {uint32_t(r), uint32_t(i), uint32_t(500 + r)};
    return px;
}

Band FilledBand(int32_t firstRow, int32_t rows, int32_t width, int32_t padding, bool big) {
    Band band{{}, width * 4 + padding};
    for (int32_t r = firstRow; r < firstRow + rows; ++r) {
        auto row = FilledRow(RowCodes(r, width), big);
        row.resize(size_t(band.rowBytes), 0xEE);
        band.bytes.insert(band.bytes.end(), row.begin(), row.end());
    }
    return band;
}

TEST(ConvertBand, BottomUpBandLandsMirrored) {
    const auto bt = ByteTable(1024);
    TestFrame frame(5, 100, PIXFMT_BGRA8U);
    auto band = FilledBand(10, 10, 5, 4, true);
    ConvertBand({.destination = frame.data(), .destRowBytes = frame.rowBytes, .width = 5, .height = 100,
                 .swapBytes = true, .sourceRowBytes = band.rowBytes, .bitDepth = 10, .packed = false,
                 .methodB = false, .pixelFormat = PIXFMT_BGRA8U, .floatTable = nullptr, .byteTable = bt.data(),
                 .kernel = RowKernel::Filled10To8u},
                band.bytes.data(), 10, 10);
    for (int32_t fr = 0; fr < 100; ++fr) {
        if (fr < 80 || fr > 89) {
            ASSERT_TRUE(frame.RowUntouched(fr)) << fr;
            continue;
        }
        const int32_t fileRow = 99 - fr;  // rows 10..19 go to frame rows 89 down to 80
        const auto px = RowCodes(fileRow, 5);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(PixelAt<Px8>(frame.row(fr), i), Expect8(px[i], bt)) << fr << " " << i;
        for (int32_t b = 5 * 4; b < frame.rowBytes; ++b)
            ASSERT_EQ(frame.row(fr)[b], kPoison) << "row padding " << fr;
    }
}

TEST(ConvertBand, Rgb10IsTopDown) {
    TestFrame frame(6, 100, PIXFMT_RGB10);
    auto band = FilledBand(10, 10, 6, 0, true);
    ConvertBand({.destination = frame.data(), .destRowBytes = frame.rowBytes, .width = 6, .height = 100,
                 .swapBytes = true, .sourceRowBytes = band.rowBytes, .bitDepth = 10, .packed = false,
                 .methodB = false, .pixelFormat = PIXFMT_RGB10, .floatTable = nullptr, .byteTable = nullptr,
                 .kernel = RowKernel::CopyFilled10},
                band.bytes.data(), 10, 10);
    for (int32_t fr = 0; fr < 100; ++fr) {
        if (fr < 10 || fr > 19) {
            ASSERT_TRUE(frame.RowUntouched(fr)) << fr;
            continue;
        }
        const auto want = FilledRow(RowCodes(fr, 6), false);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), frame.row(fr))) << fr;
    }
}

// One small band per layout and encoding, file row 0 at the frame's first
// (RGB10) or last (BGRA) row, checked against the codes.
TEST(ConvertBand, EveryLayoutAndEncoding) {
    const auto bt10 = ByteTable(1024), bt16 = ByteTable(65536);
    const auto ft10 = FloatTable(1024), ft16 = FloatTable(65536);
    const int32_t width = 32, rows = 3;
    struct Case {
        uint32_t layout;
        int32_t depth;
        bool packed;
        bool methodB = false;
    };
    const Case cases[] = {
        {PIXFMT_BGRA8U, 10, false}, {PIXFMT_BGRA8U, 10, true},   {PIXFMT_BGRA8U, 16, false},
        {PIXFMT_BGRA32F, 10, false}, {PIXFMT_BGRA32F, 10, true}, {PIXFMT_BGRA32F, 16, false},
        {PIXFMT_BGRA15U, 16, false}, {PIXFMT_RGB10, 10, false},
        {PIXFMT_BGRA8U, 10, false, true}, {PIXFMT_BGRA32F, 10, false, true}, {PIXFMT_RGB10, 10, false, true},
    };
    for (const Case& c : cases)
        for (bool big : {false, true}) {
            const uint32_t maxCode = c.depth == 16 ? 65535 : 1023;
            std::vector<std::vector<Rgb>> codes;
            std::vector<uint8_t> band;
            int32_t srcRowBytes = 0;
            for (int32_t r = 0; r < rows; ++r) {
                codes.push_back(Codes(width, maxCode, 100 * r + c.depth + c.packed));
                auto row = c.depth == 16 ? Row16(codes[r], big)
                           : c.packed    ? PackedRow(codes[r], big)
                           : c.methodB   ? FilledRowB(codes[r], big)
                                         : FilledRow(codes[r], big);
                srcRowBytes = int32_t(row.size());
                band.insert(band.end(), row.begin(), row.end());
            }
            TestFrame frame(width, rows, c.layout);
            ConvertBand({.destination = frame.data(), .destRowBytes = frame.rowBytes, .width = width,
                         .height = rows, .swapBytes = big, .sourceRowBytes = srcRowBytes, .bitDepth = c.depth,
                         .packed = c.packed, .methodB = c.methodB, .pixelFormat = c.layout,
                         .floatTable = c.depth == 16 ? ft16.data() : ft10.data(),
                         .byteTable = c.depth == 16 ? bt16.data() : bt10.data(),
                         .kernel = FirstKernel(c.layout, c.depth, c.packed)},
                        band.data(), 0, rows);
            for (int32_t r = 0; r < rows; ++r) {
                const uint8_t* out = frame.row(c.layout == PIXFMT_RGB10 ? r : rows - 1 - r);
                for (int32_t i = 0; i < width; ++i) {
                    const Rgb& p = codes[r][i];
                    const auto& bt = c.depth == 16 ? bt16 : bt10;
                    const auto& ft = c.depth == 16 ? ft16 : ft10;
                    SCOPED_TRACE(testing::Message() << std::hex << c.layout << std::dec << " depth " << c.depth
                                                    << " packed " << c.packed << " B " << c.methodB << " big " << big << " row " << r
                                                    << " px " << i);
                    if (c.layout == PIXFMT_BGRA8U)
                        ASSERT_EQ(PixelAt<Px8>(out, i), Expect8(p, bt));
                    else if (c.layout == PIXFMT_BGRA32F)
                        ASSERT_EQ(PixelAt<Px32f>(out, i), Expect32f(p, ft));
                    else if (c.layout == PIXFMT_BGRA15U)
                        ASSERT_EQ(PixelAt<Px16>(out, i), (Px16{To15(p.b), To15(p.g), To15(p.r), 32768}));
                    else
                        // Method A hands the file's low bits through; method B moves
                        // its codes up, so they are zero.
                        ASSERT_EQ(GetWordLE(out + i * 4) & (c.methodB ? ~0u : ~3u), FilledWord(p, 0));
                }
            }
        }
}

// Bands the kernels must not touch: nothing to do, nothing they could read
// safely, or no table to read from.
TEST(ConvertBand, LeavesTheFrameAlone) {
    const auto bt = ByteTable(65536);
    const auto ft = FloatTable(65536);
    struct Case {
        const char* what;
        uint32_t layout;
        int32_t depth;
        bool packed;
        int32_t rowCount;
        bool tables;
    };
    const Case cases[] = {
        {"no rows", PIXFMT_BGRA8U, 10, false, 0, true},
        {"negative rows", PIXFMT_BGRA32F, 10, false, -3, true},
        {"12-bit to BGRA8", PIXFMT_BGRA8U, 12, false, 4, true},
        {"8-bit to BGRA32F", PIXFMT_BGRA32F, 8, false, 4, true},
        {"packed to RGB10", PIXFMT_RGB10, 10, true, 4, true},
        {"16-bit to RGB10", PIXFMT_RGB10, 16, false, 4, true},
        {"10-bit to BGRA15U", PIXFMT_BGRA15U, 10, false, 4, true},
        {"BGRA8 without a table", PIXFMT_BGRA8U, 10, false, 4, false},
        {"BGRA32F without a table", PIXFMT_BGRA32F, 16, false, 4, false},
    };
    for (const Case& c : cases) {
        const int32_t width = 16;
        std::vector<uint8_t> band(size_t(width) * 6 * 4, 0x3C);
        const auto before = band;
        TestFrame frame(width, 4, c.layout);
        const auto empty = frame.bytes;
        ConvertBand({.destination = frame.data(), .destRowBytes = frame.rowBytes, .width = width, .height = 4,
                     .swapBytes = true, .sourceRowBytes = width * 6, .bitDepth = c.depth, .packed = c.packed,
                     .methodB = false, .pixelFormat = c.layout, .floatTable = c.tables ? ft.data() : nullptr,
                     .byteTable = c.tables ? bt.data() : nullptr,
                     .kernel = FirstKernel(c.layout, c.depth, c.packed)},
                    band.data(), 0, c.rowCount);
        EXPECT_EQ(frame.bytes, empty) << c.what;
        EXPECT_EQ(band, before) << c.what;
    }
}

TEST(ConvertBand, RowsOutsideTheFrameAreSkipped) {
    const auto bt = ByteTable(1024);
    TestFrame frame(4, 10, PIXFMT_BGRA8U);
    auto band = FilledBand(8, 5, 4, 0, false);  // file rows 8..12 of a 10-row frame
    ConvertBand({.destination = frame.data(), .destRowBytes = frame.rowBytes, .width = 4, .height = 10,
                 .swapBytes = false, .sourceRowBytes = band.rowBytes, .bitDepth = 10, .packed = false,
                 .methodB = false, .pixelFormat = PIXFMT_BGRA8U, .floatTable = nullptr, .byteTable = bt.data(),
                 .kernel = RowKernel::Filled10To8u},
                band.bytes.data(), 8, 5);
    for (int32_t fr = 2; fr < 10; ++fr)
        EXPECT_TRUE(frame.RowUntouched(fr)) << fr;
    EXPECT_EQ(PixelAt<Px8>(frame.row(1), 0), Expect8(RowCodes(8, 4)[0], bt));
    EXPECT_EQ(PixelAt<Px8>(frame.row(0), 3), Expect8(RowCodes(9, 4)[3], bt));

    TestFrame top(4, 10, PIXFMT_RGB10);
    auto early = FilledBand(0, 3, 4, 0, false);
    ConvertBand({.destination = top.data(), .destRowBytes = top.rowBytes, .width = 4, .height = 10,
                 .swapBytes = false, .sourceRowBytes = early.rowBytes, .bitDepth = 10, .packed = false,
                 .methodB = false, .pixelFormat = PIXFMT_RGB10, .floatTable = nullptr, .byteTable = nullptr,
                 .kernel = RowKernel::CopyFilled10},
                early.bytes.data(), -2, 3);
    const auto want = FilledRow(RowCodes(2, 4), false);  // the band's third row is file row 0
    EXPECT_TRUE(std::equal(want.begin(), want.end(), top.row(0)));
    for (int32_t fr = 1; fr < 10; ++fr)
        EXPECT_TRUE(top.RowUntouched(fr)) << fr;
}

// A BGRA frame past 2 GiB: file row 0 lands beyond any 32-bit offset.
TEST(ConvertBand, FramesPastTwoGiB) {
    const int32_t width = 16, rowBytes = 4096, height = 600000;
    const size_t size = size_t(rowBytes) * size_t(height);
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED)
        GTEST_SKIP() << "no address space for a 2.4 GB frame";
    auto* frame = static_cast<char*>(map);
    const auto bt = ByteTable(1024);
    auto band = FilledBand(0, 2, width, 0, true);
    ConvertBand({.destination = frame, .destRowBytes = rowBytes, .width = width, .height = height,
                 .swapBytes = true, .sourceRowBytes = band.rowBytes, .bitDepth = 10, .packed = false,
                 .methodB = false, .pixelFormat = PIXFMT_BGRA8U, .floatTable = nullptr, .byteTable = bt.data(),
                 .kernel = RowKernel::Filled10To8u},
                band.bytes.data(), 0, 2);
    const auto* last = reinterpret_cast<const uint8_t*>(frame) + size_t(height - 1) * rowBytes;
    const auto* before = last - rowBytes;
    for (int i = 0; i < width; ++i) {
        EXPECT_EQ(PixelAt<Px8>(last, i), Expect8(RowCodes(0, width)[i], bt)) << i;
        EXPECT_EQ(PixelAt<Px8>(before, i), Expect8(RowCodes(1, width)[i], bt)) << i;
    }
    munmap(map, size);
}

} // namespace
