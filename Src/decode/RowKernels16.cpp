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

// A 16-bit unit's code: 16-bit samples whole, 12-bit ones shifted down 4
// bits (method A) or not (method B) and the padding masked off.
template <int Shift, uint32_t MaxCode>
struct Unit {
    static constexpr int kShift = Shift;
    static constexpr uint32_t kMaxCode = MaxCode;
    static constexpr uint32_t Code(uint32_t unit) { return (unit >> Shift) & MaxCode; }
};
using Unit16 = Unit<0, 0xFFFF>;
using Unit12A = Unit<4, 0xFFF>;
using Unit12B = Unit<0, 0xFFF>;

// Three byte-table loads a pixel beat any gather: the table is 64 KiB and
// the loads are independent. The samples of a pixel come in one 64-bit load
// (two bytes of the next pixel with them), so all but the last pixel of a
// row cost one load and one byte swap.
template <bool Swap, class U = Unit16>
void To8uScalar(const uint8_t* source, int32_t width, const uint8_t* table, uint8_t* destination) {
    const uint32_t alpha = uint32_t{table[U::kMaxCode]} << 24;
    auto pixel = [&](uint64_t v) {
        // Swapped: the bswap put R in the top 16 bits, then G, then B.
        uint32_t r, g, b;
        if constexpr (Swap) {
            v = __builtin_bswap64(v);
            r = uint32_t(v >> 48), g = uint32_t(v >> 32) & 0xFFFF, b = uint32_t(v >> 16) & 0xFFFF;
        } else {
            r = uint32_t(v) & 0xFFFF, g = uint32_t(v >> 16) & 0xFFFF, b = uint32_t(v >> 32) & 0xFFFF;
        }
        return uint32_t{table[U::Code(b)]} | uint32_t{table[U::Code(g)]} << 8 | uint32_t{table[U::Code(r)]} << 16 |
               alpha;
    };
    int32_t i = 0;
    for (; i + 3 <= width; i += 2) {
        const uint8_t* px = source + std::size_t(i) * kSourcePixelBytes;
        const uint64_t lo = pixel(Load64(px)), hi = pixel(Load64(px + kSourcePixelBytes));
        Store64(destination + std::size_t(i) * 4, lo | hi << 32);
    }
    for (; i < width; ++i) {
        const uint8_t* px = source + std::size_t(i) * kSourcePixelBytes;
        const uint64_t v = uint64_t{Load16(px)} | uint64_t{Load16(px + 2)} << 16 | uint64_t{Load16(px + 4)} << 32;
        // pixel() swaps the whole word: hand it the samples where a 64-bit load puts them.
        Store32(destination + std::size_t(i) * 4, pixel(v));
    }
}

template <bool Swap, class U = Unit16>
void To32fScalar(const uint8_t* source, int32_t from, int32_t width, const float* table, uint8_t* destination) {
    const float alpha = table[U::kMaxCode];
    for (int32_t i = from; i < width; ++i) {
        const uint8_t* px = source + std::size_t(i) * kSourcePixelBytes;
        const uint32_t r = U::Code(Order16<Swap>(Load16(px)));
        const uint32_t g = U::Code(Order16<Swap>(Load16(px + 2)));
        const uint32_t b = U::Code(Order16<Swap>(Load16(px + 4)));
        StorePixel32f(destination + std::size_t(i) * 16, table[b], table[g], table[r], alpha);
    }
}

// Pixels [from, width) reordered to B, G, R, 0xFFFF, the samples as stored.
void Reorder15Scalar(const uint8_t* source, int32_t from, int32_t width, uint8_t* destination) {
    for (int32_t i = from; i < width; ++i) {
        const uint8_t* px = source + std::size_t(i) * kSourcePixelBytes;
        uint8_t* out = destination + std::size_t(i) * 8;
        Store16(out, Load16(px + 4));
        Store16(out + 2, Load16(px + 2));
        Store16(out + 4, Load16(px));
        Store16(out + 6, 0xFFFF);
    }
}

} // namespace
#endif

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decode/RowKernels16.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "hwy/cache_control.h"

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

// The codes of a vector of 16-bit units.
template <class U>
HWY_INLINE hn::Vec<D32> Codes(hn::Vec<D32> units) {
    const D32 d32;
    return hn::And(hn::ShiftRight<U::kShift>(units), hn::Set(d32, U::kMaxCode));
}

// A float frame is many times the last-level cache: where the row allows,
// its pixels are interleaved in a vector-sized scratch and streamed to
// memory without the lines being read first.
template <bool Swap, bool Stream, class U>
void To32fVectors(const uint8_t* source, int32_t width, const float* table, uint8_t* destination) {
    const D32 d32;
    const hn::Rebind<float, D32> df;
    const hn::RebindToSigned<D32> di;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d32));
    const auto alpha = hn::Set(df, table[U::kMaxCode]);
    HWY_ALIGN float scratch[4 * hn::MaxLanes(df)];
    int32_t i = 0;
    for (; i + lanes <= width; i += lanes) {
        hn::Vec<D32> r, g, b;
        LoadSamples<Swap>(source + std::size_t(i) * kSourcePixelBytes, r, g, b);
        if constexpr (U::kShift != 0 || U::kMaxCode != kMaxCode16) r = Codes<U>(r), g = Codes<U>(g), b = Codes<U>(b);
        auto* out = reinterpret_cast<float*>(destination + std::size_t(i) * 16);
        const auto vb = hn::GatherIndex(df, table, hn::BitCast(di, b));
        const auto vg = hn::GatherIndex(df, table, hn::BitCast(di, g));
        const auto vr = hn::GatherIndex(df, table, hn::BitCast(di, r));
        if constexpr (Stream) {
            hn::StoreInterleaved4(vb, vg, vr, alpha, df, scratch);
            for (int32_t k = 0; k < 4; ++k) hn::Stream(hn::Load(df, scratch + k * lanes), df, out + k * lanes);
        } else {
            hn::StoreInterleaved4(vb, vg, vr, alpha, df, out);
        }
    }
    if constexpr (Stream)
        hwy::FlushStream();
    To32fScalar<Swap, U>(source, i, width, table, destination);
}

template <bool Swap, class U = Unit16>
void To32f(const uint8_t* source, int32_t width, const float* table, uint8_t* destination) {
    const hn::ScalableTag<float> df;
    if (reinterpret_cast<uintptr_t>(destination) % (hn::Lanes(df) * sizeof(float)) == 0)
        To32fVectors<Swap, true, U>(source, width, table, destination);
    else
        To32fVectors<Swap, false, U>(source, width, table, destination);
}

// The pass-through reorder a vector at a time; the samples stay as stored.
void Reorder15(const uint8_t* source, int32_t width, uint8_t* destination) {
    const hn::ScalableTag<uint16_t> d16;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d16));
    const auto opaque = hn::Set(d16, uint16_t{0xFFFF});
    int32_t i = 0;
    for (; i + lanes <= width; i += lanes) {
        hn::Vec<decltype(d16)> r, g, b;
        hn::LoadInterleaved3(d16, reinterpret_cast<const uint16_t*>(source + std::size_t(i) * kSourcePixelBytes), r,
                             g, b);
        hn::StoreInterleaved4(b, g, r, opaque, d16, reinterpret_cast<uint16_t*>(destination + std::size_t(i) * 8));
    }
    Reorder15Scalar(source, i, width, destination);
}

void To32fSwapped(const uint8_t* s, int32_t w, const float* t, uint8_t* d) { To32f<true>(s, w, t, d); }
void To32fNative(const uint8_t* s, int32_t w, const float* t, uint8_t* d) { To32f<false>(s, w, t, d); }
void Filled12To32f(const uint8_t* s, int32_t w, bool swap, bool methodB, const float* t, uint8_t* d) {
    if (methodB)
        swap ? To32f<true, Unit12B>(s, w, t, d) : To32f<false, Unit12B>(s, w, t, d);
    else
        swap ? To32f<true, Unit12A>(s, w, t, d) : To32f<false, Unit12A>(s, w, t, d);
}

} // namespace HWY_NAMESPACE
} // namespace rowkernels16
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rowkernels16 {
HWY_EXPORT(Reorder15);
HWY_EXPORT(To32fSwapped);
HWY_EXPORT(To32fNative);
HWY_EXPORT(Filled12To32f);
} // namespace rowkernels16

void Unpack16uTo32f(const uint8_t* source, int32_t width, bool swapBytes, const float* table,
                    uint8_t* destination) {
    if (width <= 0)
        return;
    if (swapBytes)
        HWY_DYNAMIC_DISPATCH(rowkernels16::To32fSwapped)(source, width, table, destination);
    else
        HWY_DYNAMIC_DISPATCH(rowkernels16::To32fNative)(source, width, table, destination);
}

void Unpack12uTo32f(const uint8_t* source, int32_t width, bool swapBytes, bool methodB, const float* table,
                    uint8_t* destination) {
    if (width > 0)
        HWY_DYNAMIC_DISPATCH(rowkernels16::Filled12To32f)(source, width, swapBytes, methodB, table, destination);
}
#endif

#else  // no Highway: the compiler's own code

void Unpack12uTo32f(const uint8_t* source, int32_t width, bool swapBytes, bool methodB, const float* table,
                    uint8_t* destination) {
    if (methodB)
        swapBytes ? To32fScalar<true, Unit12B>(source, 0, width, table, destination)
                  : To32fScalar<false, Unit12B>(source, 0, width, table, destination);
    else
        swapBytes ? To32fScalar<true, Unit12A>(source, 0, width, table, destination)
                  : To32fScalar<false, Unit12A>(source, 0, width, table, destination);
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
void Unpack16uTo8u(const uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                   uint8_t* destination) {
    if (width <= 0)
        return;
    if (swapBytes)
        To8uScalar<true>(source, width, table, destination);
    else
        To8uScalar<false>(source, width, table, destination);
}

void Unpack12uTo8u(const uint8_t* source, int32_t width, bool swapBytes, bool methodB, const uint8_t* table,
                   uint8_t* destination) {
    if (width <= 0)
        return;
    if (methodB)
        swapBytes ? To8uScalar<true, Unit12B>(source, width, table, destination)
                  : To8uScalar<false, Unit12B>(source, width, table, destination);
    else
        swapBytes ? To8uScalar<true, Unit12A>(source, width, table, destination)
                  : To8uScalar<false, Unit12A>(source, width, table, destination);
}

void Unpack16uTo15u(const uint8_t* source, int32_t width, bool swapBytes, uint8_t* destination) {
    if (width <= 0)
        return;
    // Samples go in file order; the rescale byte-reverses them as it goes.
#if __has_include("hwy/highway.h")
    HWY_DYNAMIC_DISPATCH(rowkernels16::Reorder15)(source, width, destination);
#else
    Reorder15Scalar(source, 0, width, destination);
#endif
    GLM_Scale16uBufferTo15uSIMD(destination, 0, width, 1, swapBytes);
}
#endif
