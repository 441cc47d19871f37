/*
 * Checks the two word copies, one reversing the bytes of each 32-bit word and one moving each word
 * up two bits. Each check computes the expected words byte by byte and guards the bytes on both
 * sides of the destination. The tests repeat the checks for each Highway target available, then
 * once with the normal choice of target.
 */
#include "decode/WordOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#if __has_include("hwy/targets.h")
#include "hwy/targets.h"
#define WORDORDER_HAS_HWY 1
#endif

namespace {

// Every lane count and the scalar tail, at an odd address, on every instruction set the library was built for and this CPU
// runs.
void CheckReversal() {
    for (size_t count : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 33u, 100u}) {
        // One extra byte at each end: the first makes the address odd, and the last catches a
        // write past the final word.
        std::vector<uint8_t> bytes(count * 4 + 2);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 13 + 5);
        std::vector<uint8_t> want = bytes;
        // With this pattern the first word holds 18, 31, 44, 57 and must arrive as 57, 44, 31, 18.
        for (size_t w = 0; w < count; ++w)
            for (int b = 0; b < 4; ++b)
                want[1 + w * 4 + b] = bytes[1 + w * 4 + 3 - b];

        std::vector<uint8_t> copy(bytes.size(), 0xEE);
        CopyReversedWordBytes(bytes.data() + 1, count, copy.data() + 1);
        EXPECT_EQ(copy[0], 0xEE);
        EXPECT_EQ(copy.back(), 0xEE);
        EXPECT_TRUE(std::equal(want.begin() + 1, want.end() - 1, copy.begin() + 1)) << count;
    }
}

// The same counts and address for the copy that moves words up two bits.
void CheckUpTwoBits() {
    for (size_t count : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 33u, 100u})
        for (bool reverse : {false, true}) {
            std::vector<uint8_t> bytes(count * 4 + 2);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 29 + 3);
            std::vector<uint8_t> copy(bytes.size(), 0xEE);
            CopyWordsUpTwoBits(bytes.data() + 1, count, reverse, copy.data() + 1);
            EXPECT_EQ(copy[0], 0xEE);
            EXPECT_EQ(copy.back(), 0xEE);
            for (size_t w = 0; w < count; ++w) {
                uint32_t in = 0, out = 0;
                for (int b = 0; b < 4; ++b) {
                    in |= uint32_t(bytes[1 + w * 4 + b]) << (reverse ? 24 - 8 * b : 8 * b);
                    out |= uint32_t(copy[1 + w * 4 + b]) << (8 * b);
                }
                // The shift is done in 32 bits, so the top two bits are lost: 0xC0000001 becomes
                // 4.
                ASSERT_EQ(out, in << 2) << count << " " << reverse << " " << w;
            }
        }
}

TEST(WordOrder, ReversesEveryWordOnEveryTarget) {
#ifdef WORDORDER_HAS_HWY
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        CheckReversal();
    }
    // Zero lifts the restriction, so later tests get the normal choice of target again.
    hwy::SetSupportedTargetsForTest(0);
#endif
    // Without the Highway header this is the only run.
    CheckReversal();
}

TEST(WordOrder, MovesWordsUpTwoBitsOnEveryTarget) {
#ifdef WORDORDER_HAS_HWY
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        CheckUpTwoBits();
    }
    hwy::SetSupportedTargetsForTest(0);
#endif
    CheckUpTwoBits();
}

} // namespace
