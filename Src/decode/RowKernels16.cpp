#include "decode/RowKernels.h"
#include "decode/RowMemory.h"

#include "Glimra/Glimra.h"

#include <cstddef>

using namespace rowmem;

namespace {

constexpr uint32_t kMaxCode16 = 65535;
constexpr std::size_t kSourcePixelBytes = 6;

template <bool Swap>
void To8u(const uint8_t* source, int32_t width, const uint8_t* table, uint8_t* destination) {
    const uint32_t alpha = uint32_t{table[kMaxCode16]} << 24;
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* px = source + std::size_t(i) * kSourcePixelBytes;
        const uint16_t r = Order16<Swap>(Load16(px));
        const uint16_t g = Order16<Swap>(Load16(px + 2));
        const uint16_t b = Order16<Swap>(Load16(px + 4));
        Store32(destination + std::size_t(i) * 4,
                uint32_t{table[b]} | uint32_t{table[g]} << 8 | uint32_t{table[r]} << 16 | alpha);
    }
}

template <bool Swap>
void To32f(const uint8_t* source, int32_t width, const float* table, uint8_t* destination) {
    const float alpha = table[kMaxCode16];
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* px = source + std::size_t(i) * kSourcePixelBytes;
        const uint16_t r = Order16<Swap>(Load16(px));
        const uint16_t g = Order16<Swap>(Load16(px + 2));
        const uint16_t b = Order16<Swap>(Load16(px + 4));
        StorePixel32f(destination + std::size_t(i) * 16, table[b], table[g], table[r], alpha);
    }
}

} // namespace

void Unpack16uTo8u(const uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                   uint8_t* destination) {
    if (swapBytes)
        To8u<true>(source, width, table, destination);
    else
        To8u<false>(source, width, table, destination);
}

void Unpack16uTo32f(const uint8_t* source, int32_t width, bool swapBytes, const float* table,
                    uint8_t* destination) {
    if (swapBytes)
        To32f<true>(source, width, table, destination);
    else
        To32f<false>(source, width, table, destination);
}

void Unpack16uTo15u(const uint8_t* source, int32_t width, bool swapBytes, uint8_t* destination) {
    if (width <= 0)
        return;
    // Samples go in file order; the rescale byte-reverses them as it goes.
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* px = source + std::size_t(i) * kSourcePixelBytes;
        uint8_t* out = destination + std::size_t(i) * 8;
        Store16(out, Load16(px + 4));
        Store16(out + 2, Load16(px + 2));
        Store16(out + 4, Load16(px));
        Store16(out + 6, 0xFFFF);
    }
    GLM_Scale16uBufferTo15uSIMD(destination, 0, width, 1, swapBytes);
}
