#pragma once
#include "orvendian/ByteOrder.h"

#include <cstddef>
#include <cstdint>

// In-place byte reversal of units inside a raw header image.
namespace byteswap {

// Reverses `count` consecutive units of `width` bytes (2 or 4) starting at
// `offset`.
inline void ReverseRun(uint8_t* base, std::size_t offset, std::size_t width, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t* p = base + offset + i * width;
        if (width == 4) orvendian::StoreNative32(p, orvendian::Reverse32(orvendian::LoadNative32(p)));
        else orvendian::StoreNative16(p, orvendian::Reverse16(orvendian::LoadNative16(p)));
    }
}

} // namespace byteswap
