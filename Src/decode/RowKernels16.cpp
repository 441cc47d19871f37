#include "decode/RowKernels.h"
#include "decode/RowMemory.h"

#include "Glimra/Glimra.h"

#include <cstddef>

// Highway includes this file once per target; the scalar code only once.
#ifndef DECODE_ROWKERNELS16_SCALAR
#define DECODE_ROWKERNELS16_SCALAR
namespace {

using namespace rowmem;

constexpr uint32_t kMaxCode16 = 65535;
constexpr std::size_t kSourcePixelBytes = 6;

// Pixels [from, width) one by one: the tail of a vector row, or all of it.
template <bool Swap>
void To8uScalar(const uint8_t* source, int32_t from, int32_t width, const uint8_t* table, uint8_t* destination) {
    const uint32_t alpha = uint32_t{table[kMaxCode16]} << 24;
    for (int32_t i = from; i < width; ++i) {
        const uint8_t* px = source + std::size_t(i) * kSourcePixelBytes;
        const uint16_t r = Order16<Swap>(Load16(px));
        const uint16_t g = Order16<Swap>(Load16(px + 2));
        const uint16_t b = Order16<Swap>(Load16(px + 4));
        Store32(destination + std::size_t(i) * 4,
                uint32_t{table[b]} | uint32_t{table[g]} << 8 | uint32_t{table[r]} << 16 | alpha);
    }
}

template <bool Swap>
void To32fScalar(const uint8_t* source, int32_t from, int32_t width, const float* table, uint8_t* destination) {
    const float alpha = table[kMaxCode16];
    for (int32_t i = from; i < width; ++i) {
        const uint8_t* px = source + std::size_t(i) * kSourcePixelBytes;
        const uint16_t r = Order16<Swap>(Load16(px));
        const uint16_t g = Order16<Swap>(Load16(px + 2));
        const uint16_t b = Order16<Swap>(Load16(px + 4));
        StorePixel32f(destination + std::size_t(i) * 16, table[b], table[g], table[r], alpha);
    }
}

} // namespace
#endif

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decode/RowKernels16.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace rowkernels16 {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One 32-bit lane a pixel; the samples are loaded as half as wide lanes, three
// apart, and widened. Rows may sit at any byte address: the loads take
// unaligned memory and never dereference the sample pointers.
using D32 = hn::ScalableTag<uint32_t>;
using D16 = hn::Rebind<uint16_t, D32>;

template <bool Swap>
HWY_INLINE void LoadSamples(const uint8_t* px, hn::Vec<D32>& r, hn::Vec<D32>& g, hn::Vec<D32>& b) {
    const D16 d16;
    const D32 d32;
    hn::Vec<D16> r16, g16, b16;
    hn::LoadInterleaved3(d16, reinterpret_cast<const uint16_t*>(px), r16, g16, b16);
    if constexpr (Swap) {
        r16 = hn::Or(hn::ShiftLeft<8>(r16), hn::ShiftRight<8>(r16));
        g16 = hn::Or(hn::ShiftLeft<8>(g16), hn::ShiftRight<8>(g16));
        b16 = hn::Or(hn::ShiftLeft<8>(b16), hn::ShiftRight<8>(b16));
    }
    r = hn::PromoteTo(d32, r16);
    g = hn::PromoteTo(d32, g16);
    b = hn::PromoteTo(d32, b16);
}

// A byte of the table for each lane: the aligned word holding it is gathered
// and shifted down, so no byte outside the table is read.
HWY_INLINE hn::Vec<D32> LookUpBytes(const int32_t* words, hn::Vec<D32> codes) {
    const D32 d32;
    const hn::RebindToSigned<D32> di;
    const auto word = hn::GatherIndex(di, words, hn::BitCast(di, hn::ShiftRight<2>(codes)));
    const auto shift = hn::ShiftLeft<3>(hn::And(codes, hn::Set(d32, 3u)));
    return hn::And(hn::Shr(hn::BitCast(d32, word), shift), hn::Set(d32, 0xFFu));
}

template <bool Swap>
void To8u(const uint8_t* source, int32_t width, const uint8_t* table, uint8_t* destination) {
    const D32 d32;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d32));
    int32_t i = 0;
    // The word gather needs a table on a 4-byte boundary (any allocation is).
    if (reinterpret_cast<uintptr_t>(table) % 4 == 0) {
        const auto* words = reinterpret_cast<const int32_t*>(table);
        const auto alpha = hn::Set(d32, uint32_t{table[kMaxCode16]} << 24);
        for (; i + lanes <= width; i += lanes) {
            hn::Vec<D32> r, g, b;
            LoadSamples<Swap>(source + std::size_t(i) * kSourcePixelBytes, r, g, b);
            const auto px = hn::Or(hn::Or(LookUpBytes(words, b), hn::ShiftLeft<8>(LookUpBytes(words, g))),
                                   hn::Or(hn::ShiftLeft<16>(LookUpBytes(words, r)), alpha));
            hn::StoreU(px, d32, reinterpret_cast<uint32_t*>(destination + std::size_t(i) * 4));
        }
    }
    To8uScalar<Swap>(source, i, width, table, destination);
}

template <bool Swap>
void To32f(const uint8_t* source, int32_t width, const float* table, uint8_t* destination) {
    const D32 d32;
    const hn::Rebind<float, D32> df;
    const hn::RebindToSigned<D32> di;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d32));
    const auto alpha = hn::Set(df, table[kMaxCode16]);
    int32_t i = 0;
    for (; i + lanes <= width; i += lanes) {
        hn::Vec<D32> r, g, b;
        LoadSamples<Swap>(source + std::size_t(i) * kSourcePixelBytes, r, g, b);
        hn::StoreInterleaved4(hn::GatherIndex(df, table, hn::BitCast(di, b)),
                              hn::GatherIndex(df, table, hn::BitCast(di, g)),
                              hn::GatherIndex(df, table, hn::BitCast(di, r)), alpha, df,
                              reinterpret_cast<float*>(destination + std::size_t(i) * 16));
    }
    To32fScalar<Swap>(source, i, width, table, destination);
}

void To8uSwapped(const uint8_t* s, int32_t w, const uint8_t* t, uint8_t* d) { To8u<true>(s, w, t, d); }
void To8uNative(const uint8_t* s, int32_t w, const uint8_t* t, uint8_t* d) { To8u<false>(s, w, t, d); }
void To32fSwapped(const uint8_t* s, int32_t w, const float* t, uint8_t* d) { To32f<true>(s, w, t, d); }
void To32fNative(const uint8_t* s, int32_t w, const float* t, uint8_t* d) { To32f<false>(s, w, t, d); }

} // namespace HWY_NAMESPACE
} // namespace rowkernels16
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rowkernels16 {
HWY_EXPORT(To8uSwapped);
HWY_EXPORT(To8uNative);
HWY_EXPORT(To32fSwapped);
HWY_EXPORT(To32fNative);
} // namespace rowkernels16

void Unpack16uTo8u(const uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                   uint8_t* destination) {
    if (width <= 0)
        return;
    if (swapBytes)
        HWY_DYNAMIC_DISPATCH(rowkernels16::To8uSwapped)(source, width, table, destination);
    else
        HWY_DYNAMIC_DISPATCH(rowkernels16::To8uNative)(source, width, table, destination);
}

void Unpack16uTo32f(const uint8_t* source, int32_t width, bool swapBytes, const float* table,
                    uint8_t* destination) {
    if (width <= 0)
        return;
    if (swapBytes)
        HWY_DYNAMIC_DISPATCH(rowkernels16::To32fSwapped)(source, width, table, destination);
    else
        HWY_DYNAMIC_DISPATCH(rowkernels16::To32fNative)(source, width, table, destination);
}
#endif

#else  // no Highway: the compiler's own code

void Unpack16uTo8u(const uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                   uint8_t* destination) {
    if (swapBytes)
        To8uScalar<true>(source, 0, width, table, destination);
    else
        To8uScalar<false>(source, 0, width, table, destination);
}

void Unpack16uTo32f(const uint8_t* source, int32_t width, bool swapBytes, const float* table,
                    uint8_t* destination) {
    if (swapBytes)
        To32fScalar<true>(source, 0, width, table, destination);
    else
        To32fScalar<false>(source, 0, width, table, destination);
}

#endif

#if !__has_include("hwy/highway.h") || HWY_ONCE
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
#endif
