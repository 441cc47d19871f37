#pragma once
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace orvcore::detail {

// Blocks kept for reuse are marked unusable under AddressSanitizer, so a
// caller that touches a block after handing it back is still caught.
inline void PoisonBlock([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
}

inline void UnpoisonBlock([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
}

} // namespace orvcore::detail
