#pragma once
#include <cstdint>
#include <cstring>

// Unaligned access to row memory: band buffers start wherever the image data
// does, and frame rows wherever the host puts them.
namespace rowmem {

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

inline void StorePixel32f(uint8_t* p, float b, float g, float r, float a) {
    const float px[4] = {b, g, r, a};
    std::memcpy(p, px, sizeof px);
}

template <bool Swap>
inline uint32_t Order32(uint32_t v) {
    if constexpr (Swap)
        return __builtin_bswap32(v);
    else
        return v;
}

template <bool Swap>
inline uint16_t Order16(uint16_t v) {
    if constexpr (Swap)
        return __builtin_bswap16(v);
    else
        return v;
}

} // namespace rowmem
