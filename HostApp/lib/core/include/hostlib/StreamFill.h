#pragma once
// Fills memory as the importer writes frames of a layout: float frames, many
// times the last-level cache, straight to memory with non-temporal stores
// (the lines are not read first); the others with plain stores. For floors
// that write as the importer does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace hostlib {

inline void FillAsWritten(char* to, std::size_t bytes, char value, bool stream) {
#if defined(__SSE2__)
    if (stream) {
        const auto misaligned = reinterpret_cast<std::uintptr_t>(to) % 16;
        const std::size_t head = std::min(bytes, misaligned ? 16 - misaligned : 0);
        std::memset(to, value, head);
        const __m128i v = _mm_set1_epi8(value);
        std::size_t i = head;
        for (; i + 16 <= bytes; i += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), v);
        std::memset(to + i, value, bytes - i);
        _mm_sfence();
        return;
    }
#endif
    (void)stream;
    std::memset(to, value, bytes);
}

} // namespace hostlib
