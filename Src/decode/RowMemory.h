#pragma once
#include "orvendian/ByteOrder.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Unaligned access to row memory: band buffers start wherever the image data
// does, and frame rows wherever the host puts them.
namespace rowmem {

inline uint32_t Load32(const uint8_t* p) { return orvendian::LoadNative32(p); }
inline uint16_t Load16(const uint8_t* p) { return orvendian::LoadNative16(p); }
inline void Store32(uint8_t* p, uint32_t v) { orvendian::StoreNative32(p, v); }
inline void Store16(uint8_t* p, uint16_t v) { orvendian::StoreNative16(p, v); }

// Two consecutive machine-order words as one 64-bit access, the first word
// in the low half. The byte-order helper has no 64-bit access, and two
// 32-bit stores are not merged into one.
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

inline void StorePixel32f(uint8_t* p, float b, float g, float r, float a) {
    const float px[4] = {b, g, r, a};
    std::memcpy(p, px, sizeof px);
}

// Float frames are many times the size of the last-level cache: their
// pixels go straight to memory, without reading the lines first. p must be
// 16-byte aligned (CanStream); FinishStreaming orders the stores before
// whatever the thread does next, such as telling others the rows are done.
inline bool CanStream(const uint8_t* p) {
#if defined(__SSE2__)
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
#else
    (void)p;
    return false;
#endif
}
inline void StreamPixel32f(uint8_t* p, float b, float g, float r, float a) {
#if defined(__SSE2__)
    _mm_stream_ps(reinterpret_cast<float*>(p), _mm_setr_ps(b, g, r, a));
#else
    StorePixel32f(p, b, g, r, a);
#endif
}
inline void FinishStreaming() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

template <bool Swap>
inline uint32_t Order32(uint32_t v) {
    if constexpr (Swap)
        return orvendian::Reverse32(v);
    else
        return v;
}

template <bool Swap>
inline uint16_t Order16(uint16_t v) {
    if constexpr (Swap)
        return orvendian::Reverse16(v);
    else
        return v;
}

} // namespace rowmem
