/*
 * Exercises the small block allocator directly, from several threads, and as the allocator of
 * standard containers. Dispose takes the byte count as well as the pointer, so the tests carry a
 * block's size along with it. The threaded test fills blocks with a marker byte, frees half on the
 * thread that allocated them and passes the rest to a neighbour, so blocks are also freed on a
 * thread other than their own.
 */
#include "orvbase/SmallBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using orvcore::utility::SmallBlockAllocator;
using orvcore::utility::SmallBlockStdAllocator;

namespace {

struct Block {
    unsigned char* data;
    std::size_t bytes;
    unsigned char mark;
};

// Looks at the whole block, not just its ends. A block of 0 bytes passes, as it has nothing to
// compare.
bool Intact(const Block& block) {
    for (std::size_t i = 0; i < block.bytes; ++i)
        if (block.data[i] != block.mark) return false;
    return true;
}

TEST(SmallBlockAllocator, BlocksAreAlignedAndReused) {
    for (std::size_t bytes = 0; bytes <= 300; ++bytes) {
        void* block = SmallBlockAllocator::Allocate(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << bytes;
        std::memset(block, 0x5A, bytes);
        SmallBlockAllocator::Dispose(block, bytes);
    }
    void* first = SmallBlockAllocator::Allocate(40);
    SmallBlockAllocator::Dispose(first, 40);
    // 40 and 48 both round up to 48, and the block freed last is the first to be handed out.
    void* second = SmallBlockAllocator::Allocate(48);  // same 16-byte class
    EXPECT_EQ(second, first);
    SmallBlockAllocator::Dispose(second, 48);
    SmallBlockAllocator::Dispose(nullptr, 8);
}

// Threads allocate, fill, hand half their blocks to a neighbour to free, and
// check nobody else wrote into theirs.
TEST(SmallBlockAllocator, ThreadsNeverShareALiveBlock) {
    constexpr int kThreads = 8;
    std::vector<std::vector<Block>> handOff(kThreads);
    // A mutex can't be moved, so the vector is built at its full length and never grows.
    std::vector<std::mutex> handOffLocks(kThreads);
    std::vector<int> damaged(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) + 1);
            std::vector<Block> mine;
            for (int i = 0; i < 4000; ++i) {
                const std::size_t bytes = random() % 320;
                const auto mark = static_cast<unsigned char>(random());
                auto* data = static_cast<unsigned char*>(SmallBlockAllocator::Allocate(bytes));
                std::memset(data, mark, bytes);
                mine.push_back({data, bytes, mark});
                if (mine.size() >= 32) {
                    for (std::size_t k = 0; k < mine.size(); ++k) {
                        if (!Intact(mine[k])) ++damaged[static_cast<std::size_t>(t)];
                        if (k % 2 == 0) {
                            SmallBlockAllocator::Dispose(mine[k].data, mine[k].bytes);
                        } else {
                            // The threads form a ring: thread 7 gives to thread 0.
                            const int next = (t + 1) % kThreads;
                            // A thread holds one lock at a time, so the ring can't deadlock.
                            std::lock_guard lock(handOffLocks[static_cast<std::size_t>(next)]);
                            handOff[static_cast<std::size_t>(next)].push_back(mine[k]);
                        }
                    }
                    mine.clear();
                    std::vector<Block> given;
                    {
                        std::lock_guard lock(handOffLocks[static_cast<std::size_t>(t)]);
                        // Swapping under the lock empties the inbox at once; checking and freeing
                        // then run without holding up the neighbour.
                        given.swap(handOff[static_cast<std::size_t>(t)]);
                    }
                    for (const Block& block : given) {
                        if (!Intact(block)) ++damaged[static_cast<std::size_t>(t)];
                        SmallBlockAllocator::Dispose(block.data, block.bytes);
                    }
                }
            }
            // 4000 rounds are exactly 125 batches of 32, so nothing is left here until one of
            // those numbers changes.
            for (const Block& block : mine) SmallBlockAllocator::Dispose(block.data, block.bytes);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // A neighbour may have emptied its inbox for the last time before the final blocks arrived.
    // After the joins no lock is needed.
    for (auto& left : handOff)
        for (const Block& block : left) SmallBlockAllocator::Dispose(block.data, block.bytes);
    for (const int count : damaged) EXPECT_EQ(count, 0);
}

TEST(SmallBlockAllocator, ServesStandardContainers) {
    using Text = std::basic_string<char16_t, std::char_traits<char16_t>, SmallBlockStdAllocator<char16_t>>;
    Text text(u"Cineon Settings dialog title");
    for (int i = 0; i < 10; ++i) text += text.substr(0, 7);
    EXPECT_EQ(text.substr(0, 6), u"Cineon");
    std::vector<double, SmallBlockStdAllocator<double>> values;
    // 1000 doubles take 8000 bytes, far beyond the sizes requested above, so the growing vector
    // asks for small and large blocks alike.
    for (int i = 0; i < 1000; ++i) values.push_back(i * 0.5);
    EXPECT_EQ(values[999], 499.5);
}

} // namespace
