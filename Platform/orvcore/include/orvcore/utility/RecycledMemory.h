#pragma once
#include <boost/shared_ptr.hpp>
#include <cstddef>

namespace orvcore::utility {

// A buffer from a pool that takes freed buffers back and hands them out
// again. The contents of a recycled buffer are whatever its last user left.
class RecycledMemory {
public:
    static boost::shared_ptr<RecycledMemory> Create(std::size_t size);

    ~RecycledMemory();
    RecycledMemory(const RecycledMemory&) = delete;
    RecycledMemory& operator=(const RecycledMemory&) = delete;

    void* GetData() const { return data_; }
    std::size_t GetSize() const { return size_; }

    // Host-side: bytes the pool may keep for reuse (default 64 MiB).
    static void SetCacheLimit(std::size_t bytes);
    static std::size_t CachedBytes();

private:
    RecycledMemory(void* data, std::size_t size, std::size_t capacity)
        : data_(data), size_(size), capacity_(capacity) {}
    void* data_;
    std::size_t size_;
    std::size_t capacity_;
};

using RecycledMemoryPtr = boost::shared_ptr<RecycledMemory>;

} // namespace orvcore::utility
