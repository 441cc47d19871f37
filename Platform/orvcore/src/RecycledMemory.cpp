#include "orvcore/utility/RecycledMemory.h"

#include "orvbase/detail/AddressPoison.h"
#include "orvbase/detail/Immortal.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace orvcore::utility {

namespace {

constexpr std::size_t kSmallestCapacity = 64;
constexpr std::size_t kPageAlignedFrom = 64 * 1024;
constexpr std::size_t kDefaultCacheLimit = std::size_t{64} << 20;

// Four capacities per power of two: a buffer found in the cache wastes less
// than a quarter of its size, and bands of similar size share a bucket.
std::size_t CapacityFor(std::size_t size) {
    if (size <= kSmallestCapacity) return kSmallestCapacity;
    const std::size_t step = std::bit_floor(size) / 4;
    // No object may be larger than the address difference type can span.
    constexpr auto kLargest = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (size > kLargest - (step - 1)) throw std::bad_alloc();
    return (size + step - 1) / step * step;
}

std::align_val_t AlignmentFor(std::size_t capacity) {
    return std::align_val_t{capacity >= kPageAlignedFrom ? std::size_t{4096} : std::size_t{64}};
}

void FreeBuffer(void* data, std::size_t capacity) noexcept {
    detail::UnpoisonBlock(data, capacity);
    ::operator delete(data, capacity, AlignmentFor(capacity));
}

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::size_t, std::vector<void*>> buffers;  // by capacity
    std::size_t cachedBytes = 0;
    std::size_t limit = kDefaultCacheLimit;

    // Frees cached buffers until at most keep bytes are left. Caller locks.
    void TrimTo(std::size_t keep) noexcept {
        for (auto& [capacity, list] : buffers) {
            while (cachedBytes > keep && !list.empty()) {
                FreeBuffer(list.back(), capacity);
                list.pop_back();
                cachedBytes -= capacity;
            }
        }
    }
};

Cache& TheCache() {
    static detail::Immortal<Cache> cache;
    return cache.value;
}

void* TakeCached(std::size_t capacity) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const auto found = cache.buffers.find(capacity);
    if (found == cache.buffers.end() || found->second.empty()) return nullptr;
    void* data = found->second.back();
    found->second.pop_back();
    cache.cachedBytes -= capacity;
    return data;
}

void* AllocateBuffer(std::size_t capacity) {
    try {
        return ::operator new(capacity, AlignmentFor(capacity));
    } catch (const std::bad_alloc&) {
        // Buffers of other sizes may be what stands in the way.
        Cache& cache = TheCache();
        {
            std::lock_guard lock(cache.mutex);
            cache.TrimTo(0);
        }
        return ::operator new(capacity, AlignmentFor(capacity));
    }
}

void ReturnBuffer(void* data, std::size_t capacity) noexcept {
    Cache& cache = TheCache();
    {
        std::lock_guard lock(cache.mutex);
        if (capacity <= cache.limit && cache.cachedBytes <= cache.limit - capacity) {
            try {
                cache.buffers[capacity].push_back(data);
                cache.cachedBytes += capacity;
                // Marked under the lock: once unlocked another thread may take it.
                detail::PoisonBlock(data, capacity);
                return;
            } catch (const std::bad_alloc&) {
                // No room to remember it: free it instead.
            }
        }
    }
    FreeBuffer(data, capacity);
}

} // namespace

boost::shared_ptr<RecycledMemory> RecycledMemory::Create(std::size_t size) {
    const std::size_t capacity = CapacityFor(size);
    void* data = TakeCached(capacity);
    if (data == nullptr) data = AllocateBuffer(capacity);
    detail::UnpoisonBlock(data, size);
    detail::PoisonBlock(static_cast<char*>(data) + size, capacity - size);

    std::unique_ptr<RecycledMemory> block;
    try {
        block.reset(new RecycledMemory(data, size, capacity));
    } catch (...) {
        ReturnBuffer(data, capacity);
        throw;
    }
    return boost::shared_ptr<RecycledMemory>(std::move(block));
}

RecycledMemory::~RecycledMemory() { ReturnBuffer(data_, capacity_); }

void RecycledMemory::SetCacheLimit(std::size_t bytes) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    cache.limit = bytes;
    cache.TrimTo(bytes);
}

std::size_t RecycledMemory::CachedBytes() {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    return cache.cachedBytes;
}

} // namespace orvcore::utility
