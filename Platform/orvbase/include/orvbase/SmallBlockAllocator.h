#pragma once
#include <cstddef>
#include <new>

namespace orvcore::utility {

// Allocator for many small, short-lived blocks (strings, queue storage).
// Dispose must be given the byte count the block was allocated with.
class SmallBlockAllocator {
public:
    static void* Allocate(std::size_t bytes);
    static void Dispose(void* block, std::size_t bytes) noexcept;
};

// Standard-library adaptor over SmallBlockAllocator.
template <class T>
struct SmallBlockStdAllocator {
    using value_type = T;
    SmallBlockStdAllocator() noexcept = default;
    template <class U>
    SmallBlockStdAllocator(const SmallBlockStdAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(SmallBlockAllocator::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { SmallBlockAllocator::Dispose(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const SmallBlockStdAllocator<U>&) const noexcept { return true; }
};

} // namespace orvcore::utility
