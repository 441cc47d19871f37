/*
 * Checks the recycling pool through its public calls: Create hands out a block, dropping the
 * pointer gives the buffer back, and CachedBytes shows how much the pool holds afterwards. The
 * cache and its limit belong to the whole process, so tests that depend on them open with a
 * CacheLimit guard, which starts them from a known state. Blocks declared after the guard are
 * destroyed before it, so their buffers return while the test's own limit still applies.
 */
#include "orvcore/utility/RecycledMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <thread>
#include <vector>

using orvcore::utility::RecycledMemory;
using orvcore::utility::RecycledMemoryPtr;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Restores the process-wide cache limit and starts from an empty cache.
struct CacheLimit {
    explicit CacheLimit(std::size_t bytes) {
        // A limit of 0 evicts what is cached, so buffers freed by an earlier test are neither
        // counted nor handed out in this one.
        RecycledMemory::SetCacheLimit(0);
        RecycledMemory::SetCacheLimit(bytes);
    }
    ~CacheLimit() { RecycledMemory::SetCacheLimit(64 * kMiB); }
};

bool Aligned64(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

TEST(RecycledMemory, GivesAlignedBuffersOfAtLeastTheSize) {
    const CacheLimit limit(64 * kMiB);
    // Size 0 must still give a real pointer, and none of the sizes after it is a multiple of 64,
    // so the alignment can't come from the size itself.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{100},
                                   std::size_t{4097}, 2 * kMiB + 12345}) {
        const RecycledMemoryPtr block = RecycledMemory::Create(size);
        ASSERT_TRUE(block);
        ASSERT_NE(block->GetData(), nullptr);
        EXPECT_EQ(block->GetSize(), size);
        EXPECT_TRUE(Aligned64(block->GetData())) << size;
        std::memset(block->GetData(), 0xA5, size);
    }
}

TEST(RecycledMemory, ReusesAFreedBufferOfTheSameSize) {
    const CacheLimit limit(64 * kMiB);
    void* first = nullptr;
    {
        const RecycledMemoryPtr block = RecycledMemory::Create(2 * kMiB);
        // Only the address is kept. The block dies at the end of this scope, which moves its
        // buffer to the cache.
        first = block->GetData();
    }
    EXPECT_GE(RecycledMemory::CachedBytes(), 2 * kMiB);
    // A slightly different band size lands in the same bucket.
    const RecycledMemoryPtr again = RecycledMemory::Create(2 * kMiB - 4096);
    EXPECT_EQ(again->GetData(), first);
    // The cache held just that one buffer, so handing it out again leaves nothing behind.
    EXPECT_EQ(RecycledMemory::CachedBytes(), 0u);
    // Two live buffers never share memory.
    const RecycledMemoryPtr other = RecycledMemory::Create(2 * kMiB);
    EXPECT_NE(other->GetData(), again->GetData());
}

TEST(RecycledMemory, KeepsNoMoreThanTheCacheLimit) {
    const CacheLimit limit(3 * kMiB);
    {
        std::vector<RecycledMemoryPtr> blocks;
        for (int i = 0; i < 5; ++i) blocks.push_back(RecycledMemory::Create(kMiB));
    }
    EXPECT_LE(RecycledMemory::CachedBytes(), 3 * kMiB);
    // Five buffers of 1 MiB come back to a 3 MiB limit. If each counts for slightly more than 1
    // MiB only two fit, hence the lower bound of 2 MiB.
    EXPECT_GE(RecycledMemory::CachedBytes(), 2 * kMiB);

    // A buffer larger than the limit is never kept.
    RecycledMemory::Create(4 * kMiB).reset();
    EXPECT_LE(RecycledMemory::CachedBytes(), 3 * kMiB);

    // Lowering the limit frees what is over it.
    RecycledMemory::SetCacheLimit(kMiB);
    EXPECT_LE(RecycledMemory::CachedBytes(), kMiB);
    RecycledMemory::SetCacheLimit(0);
    EXPECT_EQ(RecycledMemory::CachedBytes(), 0u);
    RecycledMemory::Create(kMiB).reset();
    EXPECT_EQ(RecycledMemory::CachedBytes(), 0u);
}

TEST(RecycledMemory, ImpossibleSizeThrowsBadAlloc) {
    // Rounding this size up would wrap to a small number; the throw shows it isn't taken for a
    // small request.
    EXPECT_THROW(RecycledMemory::Create(std::numeric_limits<std::size_t>::max()), std::bad_alloc);
    EXPECT_THROW(RecycledMemory::Create(std::size_t{std::numeric_limits<std::ptrdiff_t>::max()} + 1), std::bad_alloc);
}

TEST(RecycledMemory, ThreadsShareThePoolSafely) {
    const CacheLimit limit(16 * kMiB);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counts need no lock.
    std::vector<int> bad(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &bad] {
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<RecycledMemoryPtr> held;
            for (int i = 0; i < 600; ++i) {
                const std::size_t size = 1 + random() % (300 * 1024);
                RecycledMemoryPtr block = RecycledMemory::Create(size);
                auto* bytes = static_cast<unsigned char*>(block->GetData());
                const auto mark = static_cast<unsigned char>(t * 37 + i);
                bytes[0] = mark;
                bytes[size - 1] = mark;
                held.push_back(std::move(block));
                if (held.size() > 4) {
                    const auto& old = held.front();
                    const auto* oldBytes = static_cast<const unsigned char*>(old->GetData());
                    if (oldBytes[0] != oldBytes[old->GetSize() - 1]) ++bad[static_cast<std::size_t>(t)];
                    held.erase(held.begin());
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const int count : bad) EXPECT_EQ(count, 0);
    EXPECT_LE(RecycledMemory::CachedBytes(), 16 * kMiB);
}

} // namespace
