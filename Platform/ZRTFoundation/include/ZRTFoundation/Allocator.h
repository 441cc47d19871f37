#pragma once
#include <cstddef>

namespace ZRT {

class Allocator {
public:
    static void* Allocate(std::size_t bytes);
    static void Dispose(void* block, std::size_t bytes) noexcept;
};

} // namespace ZRT
