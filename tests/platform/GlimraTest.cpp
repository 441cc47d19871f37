/*
 * Compares the vectorised 16-bit to 15-bit scaling with a plain integer formula, and checks a
 * memory copy. The formula is first pinned by a few known values, then used as the yardstick for
 * every possible input and for images of awkward sizes. Input may be in either byte order, but
 * results are read in native order. Filler bytes of 0xEE around the pixels reveal writes outside
 * them.
 */
#include "Glimra/Glimra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Nearest 15-bit value of v * 32768 / 65535, halves up.
uint16_t Reference(uint32_t v) { return static_cast<uint16_t>((uint64_t{v} * 65536 + 65535) / 131070); }

// The shifts work on int, so the cast is needed to drop the upper bits: 0x1234 gives 0x123412,
// then 0x3412.
uint16_t Swapped(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Copies the bytes because the offset may leave the value at an odd address, where access through
// a uint16_t pointer would be undefined.
uint16_t ValueAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
    uint16_t v;
    std::memcpy(&v, bytes.data() + offset, 2);
    return v;
}

void PutValue(std::vector<unsigned char>& bytes, std::size_t offset, uint16_t v) {
    std::memcpy(bytes.data() + offset, &v, 2);
}

TEST(Glimra, ReferenceEndsAndMiddle) {
    EXPECT_EQ(Reference(0), 0);
    EXPECT_EQ(Reference(1), 1);
    EXPECT_EQ(Reference(2), 1);
    // 32767 * 32768 / 65535 is about 16383.75, which rounds up to 16384.
    EXPECT_EQ(Reference(32767), 16384);
    EXPECT_EQ(Reference(65534), 32767);
    // Full scale is 32768, one more than 15 bits can hold.
    EXPECT_EQ(Reference(65535), 32768);
}

TEST(Glimra, RescalesEveryValueBothByteOrders) {
    for (const bool swap : {false, true}) {
        std::vector<unsigned char> row(65536 * 2);
        for (uint32_t v = 0; v < 65536; ++v)
            PutValue(row, 2 * v, swap ? Swapped(static_cast<uint16_t>(v)) : static_cast<uint16_t>(v));
        // A row length of 0 means rows without padding. A pixel has four values, so 16384 pixels
        // cover all 65536 inputs.
        GLM_Scale16uBufferTo15uSIMD(row.data(), 0, 65536 / 4, 1, swap);
        int wrong = 0;
        for (uint32_t v = 0; v < 65536; ++v) {
            // Reports only the first four mismatches but counts them all.
            if (ValueAt(row, 2 * v) != Reference(v) && ++wrong < 5)
                ADD_FAILURE() << "value " << v << " swap " << swap << " gave " << ValueAt(row, 2 * v);
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Rows of odd widths (vector blocks plus a tail, or a tail only), padded or
// tight, at an odd address; the padding must stay as it was.
TEST(Glimra, RowsPaddingAndTails) {
    struct Case {
        int32_t pixels;
        int32_t rows;
        int32_t padding;  // bytes after each row, -1 for rowBytes 0
        bool swap;
        std::size_t misalign;
    };
    const Case cases[] = {
        {1, 1, -1, false, 0},  {7, 3, -1, true, 0},   {37, 4, 24, false, 0}, {37, 4, 24, true, 1},
        {16, 2, 6, true, 0},   {33, 5, -1, false, 1}, {101, 3, 2, true, 0},
    };
    for (const Case& c : cases) {
        const std::size_t tight = static_cast<std::size_t>(c.pixels) * 8;
        // With 37 pixels and 24 bytes of padding, a row has 296 bytes of values and a stride of
        // 320.
        const std::size_t stride = c.padding < 0 ? tight : tight + static_cast<std::size_t>(c.padding);
        std::vector<unsigned char> buffer(c.misalign + stride * static_cast<std::size_t>(c.rows) + 16, 0xEE);
        uint32_t seed = 12345;
        std::vector<uint16_t> original;
        for (int32_t r = 0; r < c.rows; ++r) {
            for (std::size_t i = 0; i < tight / 2; ++i) {
                // A fixed seed gives the same values on every run. The upper half is used because
                // the low bits of such a generator repeat after short periods.
                seed = seed * 1664525u + 1013904223u;
                const auto v = static_cast<uint16_t>(seed >> 16);
                original.push_back(v);
                PutValue(buffer, c.misalign + static_cast<std::size_t>(r) * stride + 2 * i, c.swap ? Swapped(v) : v);
            }
        }
        const int32_t rowBytes = c.padding < 0 ? 0 : static_cast<int32_t>(stride);
        GLM_Scale16uBufferTo15uSIMD(buffer.data() + c.misalign, rowBytes, c.pixels, c.rows, c.swap);

        // Runs on across the rows, in the order in which the original values were stored.
        std::size_t k = 0;
        for (int32_t r = 0; r < c.rows; ++r) {
            const std::size_t start = c.misalign + static_cast<std::size_t>(r) * stride;
            for (std::size_t i = 0; i < tight / 2; ++i, ++k)
                ASSERT_EQ(ValueAt(buffer, start + 2 * i), Reference(original[k]))
                    << c.pixels << "x" << c.rows << " row " << r << " value " << i;
            for (std::size_t b = start + tight; b < start + stride; ++b)
                ASSERT_EQ(buffer[b], 0xEE) << "padding of row " << r;
        }
        for (std::size_t b = 0; b < c.misalign; ++b) EXPECT_EQ(buffer[b], 0xEE);
        for (std::size_t b = c.misalign + stride * static_cast<std::size_t>(c.rows); b < buffer.size(); ++b)
            ASSERT_EQ(buffer[b], 0xEE) << "after the last row";
    }
}

TEST(Glimra, NothingToDoLeavesTheBufferAlone) {
    std::vector<unsigned char> buffer(64, 0xEE);
    // No columns, no rows or a null buffer must each return without touching memory.
    GLM_Scale16uBufferTo15uSIMD(buffer.data(), 0, 0, 4, true);
    GLM_Scale16uBufferTo15uSIMD(buffer.data(), 0, 4, 0, true);
    GLM_Scale16uBufferTo15uSIMD(nullptr, 0, 4, 1, true);
    for (const unsigned char b : buffer) EXPECT_EQ(b, 0xEE);
}

TEST(Glimra, CopyMemoryCopiesARow) {
    std::vector<unsigned char> source(1000), destination(1000, 0);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7);
    // Copies one byte less than the buffers hold. Source byte 999 is 6993 % 256 = 81, so copying
    // it too would overwrite the final 0.
    GLM_CopyMemory(destination.data(), source.data(), 999);
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 999, destination.begin()));
    EXPECT_EQ(destination[999], 0);
    // Null pointers must be accepted when the length is 0.
    GLM_CopyMemory(nullptr, nullptr, 0);
}

} // namespace
