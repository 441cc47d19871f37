/*
 * Checks the row kernels that turn packed 10-bit and 16-bit RGB words into 8-bit, 15-bit and float
 * pixels, or copy them as words. The tests build source bytes from known codes, run a kernel into
 * a frame prefilled with a marker byte, and compare each pixel with what the code tables give.
 * Byte and float tables are indexed by the code itself, and the 10-bit byte kernels take theirs
 * only after PrepareByteLanes. Further tests pin bit positions, whole-group handling, widths of
 * zero or less, and row addresses of differing alignment.
 */
#include "ReferenceKernels.h"
#include "decode/RowKernels.h"

#include "KernelFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace kfix;

namespace {

// The byte table as the 10-bit byte kernels take it.
struct Lanes {
    ByteLanes10 lanes;
    // The table is converted once, here, and the implicit conversion below lets a temporary
    // Lanes(bt) stand directly in a kernel call. Such a temporary lives until the end of the full
    // expression, so it outlasts the call it is passed to.
    explicit Lanes(const std::vector<uint8_t>& table) { PrepareByteLanes(table.data(), lanes); }
    operator const ByteLanes10&() const { return lanes; }
};

// Destinations start out filled with this byte, so a byte that a kernel should have left alone can
// be recognised afterwards.
constexpr uint8_t kPoison = 0xCD;

// Widths around the vector and group sizes, and a 4K row.
const int kWidths[] = {1, 3, 8, 31, 64, 100, 4096};
// The value says whether the source words are big-endian: false stores the low byte first, true
// the high byte first.
const bool kOrders[] = {false, true};

const Filled10Method kMethods[] = {Filled10Method::A, Filled10Method::B};

// The frame is exactly as long as its pixels, with no slack: 4 bytes a pixel for 8-bit output, 8
// for 15-bit and 16 for float. A write past the row therefore leaves the vector, where a memory
// checker can see it.
std::vector<uint8_t> Frame(size_t pixels, size_t bytesPerPixel) {
    return std::vector<uint8_t>(pixels * bytesPerPixel, kPoison);
}

// Both layouts hold three 10-bit codes in a 32-bit word. Method B leaves its two spare bits at the
// top, the other layout at the bottom, so the source has to be built for the method the kernel is
// told to use.
std::vector<uint8_t> FilledRowOf(Filled10Method method, const std::vector<Rgb>& px, bool big) {
    return method == Filled10Method::B ? FilledRowB(px, big) : FilledRow(px, big);
}

TEST(FilledKernels, EveryPixelChannelAndAlphaInBothByteOrdersAndMethods) {
    // One entry for each 10-bit code, 0 to 1023. The lanes are prepared from the same bytes the
    // reference kernel reads directly, so the two results can be compared.
    const auto bt = ByteTable(1024);
    const auto ft = FloatTable(1024);
    ByteLanes10 lanes;
    PrepareByteLanes(bt.data(), lanes);
    for (Filled10Method method : kMethods)
        for (int width : kWidths)
            for (bool big : kOrders) {
                // The assertions on pixels print only the pixel index, so this trace supplies the
                // method, width and byte order of the failing combination.
                SCOPED_TRACE(testing::Message() << "method B " << (method == Filled10Method::B) << " width "
                                                << width << " big " << big);
                const auto px = Codes(width, 1023, width);
                // Each kernel reads its own copy of the row. A kernel that swapped bytes in place
                // would then spoil only its own copy, and could not change what the next one
                // reads.
                auto src8 = FilledRowOf(method, px, big);
                auto srcReference = src8;
                auto src32 = src8;
                auto d8 = Frame(width, 4);
                auto dReference = Frame(width, 4);
                auto d32 = Frame(width, 16);
                UnpackFilled10To8u(src8.data(), width, big, lanes, d8.data(), method);
                reference::UnpackFilled10To8u(srcReference.data(), width, big, bt.data(), dReference.data(), method);
                UnpackFilled10To32f(src32.data(), width, big, ft.data(), d32.data(), method);
                // ASSERT ends the whole test at the first wrong pixel, which keeps a broken kernel
                // from printing thousands of lines for the 4096-pixel row.
                for (int i = 0; i < width; ++i) {
                    ASSERT_EQ(PixelAt<Px8>(d8.data(), i), Expect8(px[i], bt)) << i;
                    ASSERT_EQ(PixelAt<Px32f>(d32.data(), i), Expect32f(px[i], ft)) << i;
                }
                // The pixels in d8 have already matched the tables, so equality here ties the
                // reference kernel to the same answer, alpha bytes included.
                EXPECT_EQ(dReference, d8);
                // The swap is made as the words are read: the band's buffer stays as read.
                const auto asRead = FilledRowOf(method, px, big);
                EXPECT_EQ(src8, asRead);
                EXPECT_EQ(src32, asRead);
            }
}

// Method B: R bits 20-29, G 10-19, B 0-9; the top two bits are padding.
TEST(FilledKernels, MethodBBitPositions) {
    const auto bt = ByteTable(1024);
    const auto ft = FloatTable(1024);
    // Three different codes make a swap of channels visible. Put together they give 0x12300000 |
    // 0x000A9400 | 0x3C7 = 0x123A97C7, which the big-endian row stores as 12 3A 97 C7.
    const uint32_t r = 0x123, g = 0x2A5, b = 0x3C7;
    for (bool big : kOrders) {
        std::vector<uint8_t> src(12);
        PutWord(&src[0], r << 20 | g << 10 | b, big);
        // Every code bit is set and both padding bits are clear, so all three channels must reach
        // the top code 1023.
        PutWord(&src[4], 0x3FFFFFFFu, big);
        // The opposite case: only the padding is set. All three codes must come out as 0, which
        // fails if R is taken by a shift of 20 without masking to ten bits.
        PutWord(&src[8], 0xC0000000u, big);
        auto src32 = src;
        auto d8 = Frame(3, 4);
        auto d32 = Frame(3, 16);
        UnpackFilled10To8u(src.data(), 3, big, Lanes(bt), d8.data(), Filled10Method::B);
        UnpackFilled10To32f(src32.data(), 3, big, ft.data(), d32.data(), Filled10Method::B);
        // Pixels are stored in the order B, G, R, alpha. Alpha is not in the source word: it is
        // the table's entry for the top code, so it goes through the same table as the colours.
        EXPECT_EQ(PixelAt<Px8>(d8.data(), 0), (Px8{bt[b], bt[g], bt[r], bt[1023]})) << big;
        EXPECT_EQ(PixelAt<Px8>(d8.data(), 1), (Px8{bt[1023], bt[1023], bt[1023], bt[1023]})) << big;
        EXPECT_EQ(PixelAt<Px8>(d8.data(), 2), (Px8{bt[0], bt[0], bt[0], bt[1023]})) << big;
        EXPECT_EQ(PixelAt<Px32f>(d32.data(), 0), (Px32f{ft[b], ft[g], ft[r], ft[1023]})) << big;
        EXPECT_EQ(PixelAt<Px32f>(d32.data(), 2), (Px32f{ft[0], ft[0], ft[0], ft[1023]})) << big;
    }
}

TEST(FilledKernels, LowBitsIgnoredAllOnesIsTopCode) {
    const auto bt = ByteTable(1024);
    const auto ft = FloatTable(1024);
    for (bool big : kOrders) {
        std::vector<uint8_t> src(8);
        PutWord(&src[0], 0xFFFFFFFFu, big);
        // Only the two spare low bits are set, so every code is 0 while alpha still takes the top
        // entry.
        PutWord(&src[4], 0x00000003u, big);
        auto d8 = Frame(2, 4);
        // No method is passed, so this runs the default layout, in which the codes begin at bit 2.
        UnpackFilled10To8u(src.data(), 2, big, Lanes(bt), d8.data());
        EXPECT_EQ(PixelAt<Px8>(d8.data(), 0), (Px8{bt[1023], bt[1023], bt[1023], bt[1023]}));
        EXPECT_EQ(PixelAt<Px8>(d8.data(), 1), (Px8{bt[0], bt[0], bt[0], bt[1023]}));
        auto d32 = Frame(2, 16);
        // The float kernel reads the buffer the byte kernel has just read, which works only if
        // that one left it unswapped. Reversed in place, the big-endian word 0x00000003 would read
        // as 0x03000000 and give R the code 12.
        UnpackFilled10To32f(src.data(), 2, big, ft.data(), d32.data());
        EXPECT_EQ(PixelAt<Px32f>(d32.data(), 0), (Px32f{ft[1023], ft[1023], ft[1023], ft[1023]}));
        EXPECT_EQ(PixelAt<Px32f>(d32.data(), 1), (Px32f{ft[0], ft[0], ft[0], ft[1023]}));
    }
}

TEST(PackedKernels, BitPositionsOfTheFirstTwoPixels) {
    // Pixel 0: R bits 0-9, G 10-19, B 20-29 of word 0; pixel 1: R from bits
    // 30-31 of word 0 and 0-7 of word 1.
    std::vector<uint8_t> src(60, 0);
    // r1 is the code that straddles two words. 0x2B6 splits into its low two bits, 2, and the
    // remaining eight, 0xAD.
    const uint32_t r0 = 0x123, g0 = 0x2A5, b0 = 0x3C7, r1 = 0x2B6;
    // The first word becomes 0xBC7A9523: r0 at the bottom, g0 and b0 above it, and the value 2
    // from r1 in bits 30 and 31.
    PutWord(&src[0], r0 | g0 << 10 | b0 << 20 | (r1 & 3) << 30, false);
    PutWord(&src[4], r1 >> 2, false);
    const auto bt = ByteTable(1024);
    auto d = Frame(16, 4);
    // The width has to be a full group of 16, because the packed kernels write whole groups only.
    // Asking for just the two pixels of interest would leave the frame untouched.
    UnpackPacked10To8u(src.data(), 16, false, Lanes(bt), d.data());
    EXPECT_EQ(PixelAt<Px8>(d.data(), 0), (Px8{bt[b0], bt[g0], bt[r0], bt[1023]}));
    EXPECT_EQ(PixelAt<Px8>(d.data(), 1), (Px8{bt[0], bt[0], bt[r1], bt[1023]}));
    // The last pixel of the group comes from words that are all zero, so its colours are the entry
    // for code 0 and its alpha is still the top entry.
    EXPECT_EQ(PixelAt<Px8>(d.data(), 15), (Px8{bt[0], bt[0], bt[0], bt[1023]}));
}

TEST(PackedKernels, WholeGroupsInBothByteOrdersSourceUntouched) {
    const auto bt = ByteTable(1024);
    const auto ft = FloatTable(1024);
    // All four widths are multiples of 16. A group is 16 pixels of 30 bits, 480 bits in all, which
    // fills fifteen 32-bit words with nothing left over.
    for (int width : {16, 32, 160, 4096})
        for (bool big : kOrders) {
            const auto px = Codes(width, 1023, width + big);
            // Exactly 60 bytes a group: any read past the 15 words shows under ASan.
            const auto src = PackedRow(px, big);
            // For example, 160 pixels are 10 groups and 600 bytes. Were the helper to pad the row,
            // an over-read could stay inside the buffer and go unseen, so the size is checked
            // first.
            ASSERT_EQ(src.size(), size_t(width / 16 * 60));
            const auto before = src;
            auto d8 = Frame(width, 4);
            auto d32 = Frame(width, 16);
            UnpackPacked10To8u(src.data(), width, big, Lanes(bt), d8.data());
            UnpackPacked10To32f(src.data(), width, big, ft.data(), d32.data());
            for (int i = 0; i < width; ++i) {
                ASSERT_EQ(PixelAt<Px8>(d8.data(), i), Expect8(px[i], bt)) << width << " " << big << " " << i;
                ASSERT_EQ(PixelAt<Px32f>(d32.data(), i), Expect32f(px[i], ft)) << width << " " << big << " " << i;
            }
            EXPECT_EQ(src, before);
        }
}

TEST(PackedKernels, PartialGroupIsNotWritten) {
    const auto bt = ByteTable(1024);
    const auto ft = FloatTable(1024);
    // The widths 1 and 15 hold no whole group, 24 holds one and 47 holds two, so both an empty and
    // a partly written frame are covered.
    for (int width : {1, 15, 24, 47}) {
        const auto px = Codes(width, 1023, 7);
        const auto src = PackedRow(px, true);
        auto d8 = Frame(width, 4);
        auto d32 = Frame(width, 16);
        UnpackPacked10To8u(src.data(), width, true, Lanes(bt), d8.data());
        UnpackPacked10To32f(src.data(), width, true, ft.data(), d32.data());
        // Integer division rounds down to the last group boundary: 47 / 16 * 16 is 32, which
        // leaves 15 pixels that must not be written.
        const int whole = width / 16 * 16;
        for (int i = 0; i < whole; ++i)
            ASSERT_EQ(PixelAt<Px8>(d8.data(), i), Expect8(px[i], bt)) << width << " " << i;
        // From the first pixel after the last whole group to the end of the frame the marker must
        // survive. With a width of 24 that is bytes 64 to 95 here, and 256 to 383 in the float
        // frame.
        for (size_t b = size_t(whole) * 4; b < d8.size(); ++b)
            ASSERT_EQ(d8[b], kPoison) << width;
        for (size_t b = size_t(whole) * 16; b < d32.size(); ++b)
            ASSERT_EQ(d32[b], kPoison) << width;
    }
}

TEST(SixteenBitKernels, TableLayoutsInBothByteOrders) {
    // These kernels look up the full 16-bit code, so the tables need 65536 entries. The byte table
    // is passed as it is, without prepared lanes.
    const auto bt = ByteTable(65536);
    const auto ft = FloatTable(65536);
    for (int width : kWidths)
        for (bool big : kOrders) {
            const auto px = Codes(width, 65535, width * 3 + big);
            const auto src = Row16(px, big);
            const auto before = src;
            auto d8 = Frame(width, 4);
            auto d32 = Frame(width, 16);
            Unpack16uTo8u(src.data(), width, big, bt.data(), d8.data());
            Unpack16uTo32f(src.data(), width, big, ft.data(), d32.data());
            for (int i = 0; i < width; ++i) {
                ASSERT_EQ(PixelAt<Px8>(d8.data(), i), Expect8(px[i], bt)) << width << " " << big << " " << i;
                ASSERT_EQ(PixelAt<Px32f>(d32.data(), i), Expect32f(px[i], ft)) << width << " " << big << " " << i;
            }
            EXPECT_EQ(src, before);
        }
}

TEST(SixteenBitKernels, FifteenBitRescaleInBothByteOrders) {
    for (int width : kWidths)
        for (bool big : kOrders) {
            auto px = Codes(width, 65535, width + 11 * big);
            // The chosen codes sit at both ends of the range and around its middle, 32767 and
            // 32768, where rounding mistakes show. A row of width 1 has no second or third pixel
            // to overwrite, hence the guard.
            if (width >= 3) {
                px[1] = {1, 32767, 32768};
                px[2] = {65534, 2, 65535};
            }
            const auto src = Row16(px, big);
            auto d = Frame(width, 8);
            Unpack16uTo15u(src.data(), width, big, d.data());
            for (int i = 0; i < width; ++i) {
                // No table is involved here: the colours are rescaled by arithmetic, and alpha is
                // the constant 32768, the top of this scale, rather than 32767.
                const Px16 want{To15(px[i].b), To15(px[i].g), To15(px[i].r), 32768};
                ASSERT_EQ(PixelAt<Px16>(d.data(), i), want) << width << " " << big << " " << i;
            }
        }
}

TEST(CopyKernel, WordsArriveInMachineOrder) {
    for (int width : kWidths)
        for (bool big : kOrders) {
            const auto px = Codes(width, 1023, width);
            const auto src = FilledRow(px, big);
            const auto before = src;
            auto d = Frame(width, 4);
            CopyFilled10Words(src.data(), width, big, d.data());
            // The expected row is the little-endian one whichever order the source had. Whole
            // frames are compared, so the two low bits of each word count as well as the codes.
            EXPECT_EQ(d, FilledRow(px, false)) << width << " " << big;
            EXPECT_EQ(src, before);
        }
}

// Method-B words land in the layout's places, R 22-31, G 12-21, B 2-11, with
// the low bits 0 and the file's padding bits gone.
TEST(CopyKernel, MethodBWordsMoveUpTwoBits) {
    for (int width : kWidths)
        for (bool big : kOrders) {
            const auto px = Codes(width, 1023, width + 5);
            const auto src = FilledRowB(px, big);
            const auto before = src;
            auto d = Frame(width, 4);
            CopyFilled10Words(src.data(), width, big, d.data(), Filled10Method::B);
            // Moving up two bits takes B from bits 0-9 to 2-11, so a B code of 1023 goes from
            // 0x3FF to 0xFFC. The padding drops off the top of the word, and zeros come in at the
            // bottom.
            for (int i = 0; i < width; ++i)
                ASSERT_EQ(GetWordLE(&d[size_t(i) * 4]), FilledWord(px[i], 0)) << width << " " << big << " " << i;
            EXPECT_EQ(src, before);
        }
}

TEST(RowKernels, EmptyOrNegativeWidthWritesNothing) {
    // One pair of tables serves all the calls below. It has to be as long as the 16-bit kernels
    // need, which also covers the 10-bit codes.
    const auto bt = ByteTable(65536);
    const auto ft = FloatTable(65536);
    std::vector<uint8_t> src(64, 0x11);
    // A negative width converted to an unsigned count would become enormous, so the kernels must
    // test the sign before they work out any size or loop bound.
    for (int width : {0, -1, -4096}) {
        // All the kernels share one frame, since none of them may write to it. A failure after the
        // calls tells the width, but not which kernel wrote.
        auto d = Frame(16, 16);
        UnpackFilled10To8u(src.data(), width, true, Lanes(bt), d.data());
        UnpackFilled10To32f(src.data(), width, true, ft.data(), d.data());
        UnpackPacked10To8u(src.data(), width, true, Lanes(bt), d.data());
        UnpackPacked10To32f(src.data(), width, true, ft.data(), d.data());
        Unpack16uTo8u(src.data(), width, true, bt.data(), d.data());
        Unpack16uTo32f(src.data(), width, true, ft.data(), d.data());
        Unpack16uTo15u(src.data(), width, true, d.data());
        CopyFilled10Words(src.data(), width, true, d.data());
        CopyFilled10Words(src.data(), width, false, d.data());
        for (Filled10Method method : kMethods) {
            UnpackFilled10To8u(src.data(), width, true, Lanes(bt), d.data(), method);
            CopyFilled10Words(src.data(), width, true, d.data(), method);
        }
        EXPECT_EQ(d, Frame(16, 16));
        EXPECT_EQ(src, std::vector<uint8_t>(64, 0x11));
    }
}

// Rows start wherever the image data and the host's rows do.
TEST(RowKernels, UnalignedRows) {
    const auto bt = ByteTable(1024);
    const auto ft = FloatTable(1024);
    // The width 33 is two runs of 16 and one pixel more, so the code for leftover pixels also
    // meets unaligned addresses.
    const int width = 33;
    const auto px = Codes(width, 1023, 99);
    const auto row = FilledRow(px, true);
    // The source starts 3 bytes in and the destination 1 byte in, so neither lies on a word
    // boundary in an ordinarily aligned allocation.
    std::vector<uint8_t> src(row.size() + 3);
    std::vector<uint8_t> d(width * 16 + 1, kPoison);
    std::copy(row.begin(), row.end(), src.begin() + 3);
    UnpackFilled10To32f(src.data() + 3, width, true, ft.data(), d.data() + 1);
    for (int i = 0; i < width; ++i)
        ASSERT_EQ(PixelAt<Px32f>(d.data() + 1, i), Expect32f(px[i], ft)) << i;
    // The byte in front of the row must keep its marker, which shows that the kernel did not round
    // the address down to an aligned one.
    EXPECT_EQ(d[0], kPoison);
    const auto rowB = FilledRowB(px, true);
    // A method-B row has one word a pixel too, so it fits the same 132 bytes after the offset and
    // can replace the first row.
    std::copy(rowB.begin(), rowB.end(), src.begin() + 3);
    std::vector<uint8_t> words(width * 4 + 1, kPoison);
    CopyFilled10Words(src.data() + 3, width, true, words.data() + 1, Filled10Method::B);
    for (int i = 0; i < width; ++i)
        ASSERT_EQ(GetWordLE(words.data() + 1 + i * 4), FilledWord(px[i], 0)) << i;
    EXPECT_EQ(words[0], kPoison);
    const auto packed = PackedRow(Codes(32, 1023, 5), false);
    std::vector<uint8_t> psrc(packed.size() + 1);
    std::copy(packed.begin(), packed.end(), psrc.begin() + 1);
    std::vector<uint8_t> d8(32 * 4 + 2, kPoison);
    UnpackPacked10To8u(psrc.data() + 1, 32, false, Lanes(bt), d8.data() + 2);
    // Codes must return the same pixels for the same arguments, because this second call supplies
    // the expected values for the row packed above.
    const auto pcodes = Codes(32, 1023, 5);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(PixelAt<Px8>(d8.data() + 2, i), Expect8(pcodes[i], bt)) << i;
}

// The wide 8-bit and float kernels stream to 64-byte aligned rows and store
// plainly elsewhere: both give the same pixels, and nothing past the row.
TEST(RowKernels, AlignedAndUnalignedWideRows) {
    const auto bt = ByteTable(1024);
    const auto ft = FloatTable(1024);
    const auto lanes = Lanes(bt);
    const int width = 208;  // three 64-pixel runs and a tail
    const auto px = Codes(width, 1023, 17);
    const auto filled = FilledRow(px, true);
    const auto packed = PackedRow(px, true);
    // Offset 0 leaves the row on a 64-byte boundary, 1 breaks every alignment, and 16 keeps a
    // 16-byte alignment but not a 64-byte one.
    for (const std::size_t offset : {0, 1, 16}) {
        SCOPED_TRACE(offset);
        // The spare room holds up to 63 bytes of alignment skip, an offset of up to 16 and one
        // guard byte after the row. That is 80 bytes at most, and 129 are reserved.
        std::vector<uint8_t> buffer(width * 16 + 128 + 1, kPoison);
        const auto misalign = reinterpret_cast<uintptr_t>(buffer.data()) % 64;
        // If the buffer starts 16 bytes past a boundary, 48 bytes are skipped. If it already lies
        // on one, the skip is 0 rather than a full 64.
        uint8_t* const dst = buffer.data() + (misalign ? 64 - misalign : 0) + offset;
        for (const bool isPacked : {false, true}) {
            // Each pass starts from a fresh marker, otherwise pixels left by the kernel before
            // could hide one that this kernel fails to write.
            std::fill(buffer.begin(), buffer.end(), kPoison);
            if (isPacked)
                UnpackPacked10To8u(packed.data(), width, true, lanes, dst);
            else
                UnpackFilled10To8u(filled.data(), width, true, lanes, dst);
            for (int i = 0; i < width; ++i) ASSERT_EQ(PixelAt<Px8>(dst, i), Expect8(px[i], bt)) << isPacked << " " << i;
            // The first byte after the 832 bytes of 8-bit output. A streamed block that ran over
            // the end would change it.
            EXPECT_EQ(dst[width * 4], kPoison);
        }
        std::fill(buffer.begin(), buffer.end(), kPoison);
        UnpackFilled10To32f(filled.data(), width, true, ft.data(), dst);
        for (int i = 0; i < width; ++i) ASSERT_EQ(PixelAt<Px32f>(dst, i), Expect32f(px[i], ft)) << i;
        EXPECT_EQ(dst[width * 16], kPoison);
    }
}

} // namespace
