#include "ImageMemory.h"

#include <map>
#include <mutex>

namespace pyhost {
namespace {

// What the pool keeps at most, as the host's frame store: enough for a
// shot's 4K float images in flight on a few threads.
constexpr std::size_t kPoolLimitBytes = std::size_t{1} << 30;

struct Pool {
    std::mutex mutex;
    std::multimap<std::size_t, std::byte*> blocks;
    std::size_t bytes = 0;
};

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
        if (pool.bytes + bytes <= kPoolLimitBytes) {
            pool.blocks.emplace(bytes, block);
            pool.bytes += bytes;
            return;
        }
    }
    delete[] block;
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
    return ImageMemory(new std::byte[bytes], ImageMemoryDeleter{bytes});
}

} // namespace pyhost
