#include "Glimra/Glimra.h"

#include "orvendian/ByteOrder.h"

#include <cstddef>
#include <cstring>

namespace {

// Values per block. A fixed count lets the compiler turn the inner loop into
// whole vector operations even under its cheapest cost model (-O2).
constexpr std::size_t kBlockValues = 64;

// round(v * 32768 / 65535) with halves rounded up is exactly (v + 1) / 2:
// for even v the scaled value lies less than half above v / 2, for odd v it
// lies just above the half. Written without the 17-bit sum so it stays in
// 16-bit lanes.
inline uint16_t To15Bit(uint16_t v) { return static_cast<uint16_t>((v >> 1) + (v & 1u)); }

template <bool Swap>
inline uint16_t Convert(uint16_t v) {
    if constexpr (Swap) v = orvendian::Reverse16(v);
    return To15Bit(v);
}

// Rows need not be 2-byte aligned: blocks go through memcpy and the tail
// through unaligned loads, which the compiler folds into plain vector and
// scalar loads and stores.
template <bool Swap>
void ScaleValues(unsigned char* values, std::size_t count) {
    std::size_t i = 0;
    for (; i + kBlockValues <= count; i += kBlockValues) {
        uint16_t block[kBlockValues];
        std::memcpy(block, values + 2 * i, sizeof block);
        for (std::size_t k = 0; k < kBlockValues; ++k) block[k] = Convert<Swap>(block[k]);
        std::memcpy(values + 2 * i, block, sizeof block);
    }
    for (; i < count; ++i) {
        orvendian::StoreNative16(values + 2 * i, Convert<Swap>(orvendian::LoadNative16(values + 2 * i)));
    }
}

} // namespace

void GLM_CopyMemory(void* destination, const void* source, std::size_t bytes) {
    if (bytes == 0) return;
    std::memcpy(destination, source, bytes);
}

void GLM_Scale16uBufferTo15uSIMD(void* buffer, int32_t rowBytes, int32_t pixelsPerRow, int32_t rows,
                                 bool swapBytes) {
    if (buffer == nullptr || pixelsPerRow <= 0 || rows <= 0) return;
    constexpr std::size_t kValuesPerPixel = 4;
    const std::size_t values = static_cast<std::size_t>(pixelsPerRow) * kValuesPerPixel;
    const std::ptrdiff_t stride =
        rowBytes != 0 ? static_cast<std::ptrdiff_t>(rowBytes) : static_cast<std::ptrdiff_t>(values * 2);
    auto* const first = static_cast<unsigned char*>(buffer);
    for (int32_t r = 0; r < rows; ++r) {
        unsigned char* const row = first + r * stride;
        if (swapBytes)
            ScaleValues<true>(row, values);
        else
            ScaleValues<false>(row, values);
    }
}
