/*
 * Passes blocks through the global operator new and sized delete; Dispose needs the allocated byte
 * count.
 */
#include "ZRTFoundation/Allocator.h"

#include <new>

namespace ZRT {

void* Allocator::Allocate(std::size_t bytes) { return ::operator new(bytes); }

void Allocator::Dispose(void* block, std::size_t bytes) noexcept { ::operator delete(block, bytes); }

} // namespace ZRT
