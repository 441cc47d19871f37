#include "decode/VectorSamples.h"

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decode/VectorSamples.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vectorsamples {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// In machine order the words are a little-endian bit string: sample i is
// the 16 bits at byte 3i/2, shifted down 4 when i is odd. One byte shuffle
// puts each sample's two bytes in its lane (reversing each word on the way
// when the row is swapped), then even lanes are masked and odd ones shifted.
template <bool Swap>
std::size_t Unpack12(const uint8_t* s, std::size_t n, uint16_t* out) {
    const hn::FixedTag<uint8_t, 16> d8;
    const hn::FixedTag<uint16_t, 8> d16;
    alignas(16) static constexpr uint8_t kPairs[16] = {0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11};
    alignas(16) uint8_t index[16];
    for (int j = 0; j < 16; ++j)
        index[j] = Swap ? static_cast<uint8_t>((kPairs[j] & ~3) | (3 - (kPairs[j] & 3))) : kPairs[j];
    const auto pick = hn::Load(d8, index);
    const auto low12 = hn::Set(d16, uint16_t{0xFFF});
    std::size_t i = 0;
    // The load reads 4 bytes past the group: the word a ninth sample touches.
    for (; i + 9 <= n; i += 8, s += 12) {
        const auto units = hn::BitCast(d16, hn::TableLookupBytes(hn::LoadU(d8, s), pick));
        hn::StoreU(hn::OddEven(hn::ShiftRight<4>(units), hn::And(units, low12)), d16, out + i);
    }
    return i;
}

std::size_t Packed12(const uint8_t* s, std::size_t n, bool swapBytes, uint16_t* out) {
    return swapBytes ? Unpack12<true>(s, n, out) : Unpack12<false>(s, n, out);
}
#else
std::size_t Packed12(const uint8_t*, std::size_t, bool, uint16_t*) { return 0; }
#endif

// Float rows' words put in machine order at the CPU's widest vectors: the
// compiler's own loop, at the build's baseline width, costs a 4K frame
// about a tenth more.
std::size_t Words(const uint8_t* s, std::size_t n, bool swapBytes, float* out) {
    const hn::ScalableTag<uint32_t> d32;
    const hn::RebindToFloat<decltype(d32)> df;
    const std::size_t lanes = hn::Lanes(d32);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        auto v = hn::LoadU(d32, reinterpret_cast<const uint32_t*>(s + 4 * i));
        if (swapBytes) {
            const auto halves = hn::Or(hn::ShiftLeft<16>(v), hn::ShiftRight<16>(v));
            const auto mask = hn::Set(d32, 0x00FF00FFu);
            v = hn::Or(hn::ShiftLeft<8>(hn::And(halves, mask)), hn::And(hn::ShiftRight<8>(halves), mask));
        }
        hn::StoreU(hn::BitCast(df, v), df, out + i);
    }
    return i;
}

} // namespace HWY_NAMESPACE
} // namespace vectorsamples
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vectorsamples {
HWY_EXPORT(Packed12);
HWY_EXPORT(Words);
} // namespace vectorsamples

std::size_t UnpackPacked12Vectors(const uint8_t* source, std::size_t n, bool swapBytes, uint16_t* codes) {
    return HWY_DYNAMIC_DISPATCH(vectorsamples::Packed12)(source, n, swapBytes, codes);
}

std::size_t UnpackFloatsVectors(const uint8_t* source, std::size_t n, bool swapBytes, float* samples) {
    return HWY_DYNAMIC_DISPATCH(vectorsamples::Words)(source, n, swapBytes, samples);
}
#endif

#else  // no Highway: the caller's scalar code does it all

std::size_t UnpackPacked12Vectors(const uint8_t*, std::size_t, bool, uint16_t*) { return 0; }
std::size_t UnpackFloatsVectors(const uint8_t*, std::size_t, bool, float*) { return 0; }

#endif
