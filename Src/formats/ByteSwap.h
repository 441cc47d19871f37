#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

// In-place byte reversal of units inside a raw header image.
namespace byteswap {

inline void Reverse2(uint8_t* p) { std::swap(p[0], p[1]); }

inline void Reverse4(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// Reverses `count` consecutive units of `width` bytes starting at `offset`.
inline void ReverseRun(uint8_t* base, std::size_t offset, std::size_t width, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t* p = base + offset + i * width;
        if (width == 4) Reverse4(p);
        else Reverse2(p);
    }
}

} // namespace byteswap
