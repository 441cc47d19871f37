#include "ImageMemory.h"

#include "hostlib/FrameStore.h"

#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace pyhost {
namespace {

// What the pool keeps at most, as the host's frame store: enough for a
// shot's 4K float images in flight on a few threads.
constexpr std::size_t kPoolLimitBytes = hostlib::kFrameStorePoolBytes;

struct Pool {
    std::mutex mutex;
    std::multimap<std::size_t, std::byte*> blocks;
    std::size_t bytes = 0;
    std::size_t reserved = 0;  // by the runs going on

    std::size_t Limit() const { return kPoolLimitBytes + reserved; }
};

// Blocks of 4K images and the like are mapped on their own, asking for huge
// pages: a fresh block then faults in a few hundred pages, not some 26,000,
// which with a shot's frames decoding on every core was a third of the time.
constexpr std::size_t kMappedBytes = std::size_t{4} << 20;

std::byte* NewBlock(std::size_t bytes) {
    if (bytes < kMappedBytes) return new std::byte[bytes];
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint: the block works without
    return static_cast<std::byte*>(block);
}

void FreeBlock(std::byte* block, std::size_t bytes) {
    if (bytes < kMappedBytes) delete[] block;
    else ::munmap(block, bytes);
}

Pool& ThePool() {
    // Never destroyed: arrays collected at interpreter exit still give back.
    static Pool* pool = new Pool;
    return *pool;
}

} // namespace

void ImageMemoryDeleter::operator()(std::byte* block) const {
    if (!block) return;
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.mutex);
        if (pool.bytes + bytes <= pool.Limit()) {
            pool.blocks.emplace(bytes, block);
            pool.bytes += bytes;
            return;
        }
    }
    FreeBlock(block, bytes);
}

ImageMemory TakeImageMemory(std::size_t bytes) {
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.mutex);
        if (auto it = pool.blocks.find(bytes); it != pool.blocks.end()) {
            std::byte* block = it->second;
            pool.blocks.erase(it);
            pool.bytes -= bytes;
            return ImageMemory(block, ImageMemoryDeleter{bytes});
        }
    }
    return ImageMemory(NewBlock(bytes), ImageMemoryDeleter{bytes});
}

ImagePoolReservation::ImagePoolReservation(std::size_t bytes) : bytes_(bytes) {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    pool.reserved += bytes_;
}

ImagePoolReservation::~ImagePoolReservation() {
    Pool& pool = ThePool();
    std::multimap<std::size_t, std::byte*> freed;
    {
        std::lock_guard lock(pool.mutex);
        pool.reserved -= bytes_;
        // The largest blocks first: the fewest to free.
        while (pool.bytes > pool.Limit() && !pool.blocks.empty()) {
            auto node = pool.blocks.extract(std::prev(pool.blocks.end()));
            pool.bytes -= node.key();
            freed.insert(std::move(node));
        }
    }
    for (const auto& [bytes, block] : freed) FreeBlock(block, bytes);
}

} // namespace pyhost
