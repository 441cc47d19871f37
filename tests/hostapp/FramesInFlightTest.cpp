// How many frames a conversion keeps in work: a frame a thread, bounded by
// the memory budget, never none.
#include "convert/FramesInFlight.h"

#include <gtest/gtest.h>

namespace {

TEST(FramesInFlight, AFrameAThreadWithinTheBudget) {
    const std::size_t k4 = BytesPerFrameInWork(4096, 2160);
    EXPECT_EQ(k4, std::size_t{4096} * 2160 * 32);
    EXPECT_EQ(BytesPerFrameInWork(-1, 2160), 0u);
    constexpr std::size_t GiB = std::size_t{1} << 30;
    struct Case {
        int threads;
        std::size_t bytes, budget;
        int inFlight;
    } cases[] = {
        {15, k4, 6 * GiB, 15},         // every core a frame of its own
        {15, 4 * k4, 2 * GiB, 1},      // an 8K frame in 2 GiB: one at a time
        {15, 4 * k4, 6 * GiB, 5},      // 8K: as many as fit
        {15, k4, k4 * 15, 15},         // the budget's last byte counts
        {15, k4, k4 * 15 - 1, 14},
        {15, 100 * GiB, GiB, 1},       // one frame even past the budget
        {0, k4, 6 * GiB, 1},           // no thread asked for: one
        {8, 0, 6 * GiB, 8},            // size unknown: the threads alone
        {8, k4, 0, 8},                 // memory unknown: likewise
    };
    for (const Case& c : cases)
        EXPECT_EQ(FramesInFlight(c.threads, c.bytes, c.budget), c.inFlight)
            << c.threads << " threads, " << c.bytes << " bytes a frame, " << c.budget << " budget";
    EXPECT_GT(RunMemoryBudget(), 0u);
}

} // namespace
