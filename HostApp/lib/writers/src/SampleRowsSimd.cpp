/*
 * Converts the start of a pixel row with Highway vectors, a full vector at a time, and returns how
 * many pixels were done so that the caller can finish the tail. The kernels live in a per-target
 * namespace, compiled again for each instruction set; the plain functions of the same names at the
 * end pick one at run time. A kernel splits the channels, rescales them where the formats differ,
 * and stores them interleaved or as planes. Without Highway the same functions do nothing and
 * return 0.
 */
#include "SampleRowsSimd.h"

#include <cstddef>

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once more for each further target, so the name
// must follow this file if it is renamed.
#define HWY_TARGET_INCLUDE "SampleRowsSimd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

// Code from here to HWY_AFTER_NAMESPACE is compiled with the current target's instructions
// enabled; a helper that uses vectors has to stay between the two.
HWY_BEFORE_NAMESPACE();
namespace hostlib::simdrows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D32 = hn::ScalableTag<uint32_t>;
using D16 = hn::Rebind<uint16_t, D32>;  // as many lanes, half as wide

// Round(v x 65535 / 1023) for a 10-bit v, exactly: v x 64 plus
// (v x 63 + 511) / 1023, whose quotient a multiply and a shift give for
// every numerator below 2^16.
HWY_INLINE hn::Vec<D32> Code10To16(D32 d, hn::Vec<D32> v) {
    // At v = 1023 the numerator is 64960 and the quotient 63, so 65472 + 63 = 65535. The product
    // with 32801 stays below 2^32 because the numerator stays below 2^16.
    const auto tail = hn::ShiftRight<25>(hn::Mul(hn::Add(hn::Mul(v, hn::Set(d, 63u)), hn::Set(d, 511u)), hn::Set(d, 32801u)));
    return hn::Add(hn::ShiftLeft<6>(v), tail);
}

// Round(min(v, 32768) x 65535 / 32768), within 32 bits.
HWY_INLINE hn::Vec<D32> Code15To16(D32 d, hn::Vec<D32> v) {
    // The clamp also keeps the product in range: 32768 x 65535 + 16384 is just under 2^31. The
    // half added before the shift rounds, so 16384 becomes 32768.
    const auto c = hn::Min(v, hn::Set(d, 32768u));
    return hn::ShiftRight<15>(hn::Add(hn::Mul(c, hn::Set(d, 65535u)), hn::Set(d, 16384u)));
}

// Swaps the bytes of 16-bit lanes, 0x1234 to 0x3412, so that a little-endian store puts the high
// byte first. The lanes must be unsigned for the right shift to bring in zeros.
template <class V>
HWY_INLINE V InOrder(V v, bool bigEndian) {
    return bigEndian ? hn::Or(hn::ShiftLeft<8>(v), hn::ShiftRight<8>(v)) : v;
}

// The swap has to follow the narrowing: in a 32-bit lane the left shift would keep bits above the
// sixteenth, and the demotion would then saturate.
HWY_INLINE hn::Vec<D16> Narrow(D32, hn::Vec<D32> v, bool bigEndian) {
    const D16 d16;
    const hn::RebindToSigned<D32> di;
    return InOrder(hn::DemoteTo(d16, hn::BitCast(di, v)), bigEndian);  // every value fits: no saturation
}

// For sources without alpha: the fourth channel is opaque. 0xFFFF reads the same in both byte
// orders, so it needs no swap, while r, g and b must arrive already swapped.
HWY_INLINE void Store(hn::Vec<D16> r, hn::Vec<D16> g, hn::Vec<D16> b, int channels, uint16_t* out) {
    const D16 d16;
    if (channels == 4) hn::StoreInterleaved4(r, g, b, hn::Set(d16, uint16_t{0xFFFF}), d16, out);
    else hn::StoreInterleaved3(r, g, b, d16, out);
}

// Whole vectors of pixels only: the pixels done.
int32_t Rgb10To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out) {
    const D32 d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    // Each 32-bit word holds red in bits 22 to 31, green in 12 to 21 and blue in 2 to 11; the
    // lowest two bits are dropped.
    const auto mask = hn::Set(d, 0x3FFu);
    int32_t x = 0;
    // A vector that would pass the row's end is not started: with 8 lanes and a width of 1923 the
    // loop stops at 1920 and leaves 3 pixels. A row narrower than one vector returns 0.
    for (; x + lanes <= width; x += lanes) {
        const auto words = hn::LoadU(d, reinterpret_cast<const uint32_t*>(row) + x);
        const auto r = Code10To16(d, hn::And(hn::ShiftRight<22>(words), mask));
        const auto g = Code10To16(d, hn::And(hn::ShiftRight<12>(words), mask));
        const auto b = Code10To16(d, hn::And(hn::ShiftRight<2>(words), mask));
        Store(Narrow(d, r, bigEndian), Narrow(d, g, bigEndian), Narrow(d, b, bigEndian), channels,
              reinterpret_cast<uint16_t*>(out) + std::size_t(x) * channels);
    }
    return x;
}

int32_t Bgra15To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out) {
    const D32 d;
    const D16 d16;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    int32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        // The order of the arguments is the order in memory, B, G, R, A; the stores below put red
        // first.
        hn::Vec<D16> b16, g16, r16, a16;
        hn::LoadInterleaved4(d16, reinterpret_cast<const uint16_t*>(row) + 4 * std::size_t(x), b16, g16, r16, a16);
        const auto r = Code15To16(d, hn::PromoteTo(d, r16));
        const auto g = Code15To16(d, hn::PromoteTo(d, g16));
        const auto b = Code15To16(d, hn::PromoteTo(d, b16));
        uint16_t* at = reinterpret_cast<uint16_t*>(out) + std::size_t(x) * channels;
        // Alpha is rescaled like the colours, and only when it will be stored.
        if (channels == 4) {
            const auto a = Narrow(d, Code15To16(d, hn::PromoteTo(d, a16)), bigEndian);
            hn::StoreInterleaved4(Narrow(d, r, bigEndian), Narrow(d, g, bigEndian), Narrow(d, b, bigEndian), a, d16, at);
        } else {
            hn::StoreInterleaved3(Narrow(d, r, bigEndian), Narrow(d, g, bigEndian), Narrow(d, b, bigEndian), d16, at);
        }
    }
    return x;
}

using DD = hn::ScalableTag<double>;
using DF = hn::Rebind<float, DD>;
using DI = hn::Rebind<int32_t, DD>;

// As the scalar path rounds a float: 0 for NaN and up to 0, max from 1 on,
// else v x max in double (exact for a float) plus a half, truncated.
HWY_INLINE hn::Vec<DI> FloatCode(hn::Vec<DF> v, double max) {
    const DD dd;
    const DF df;
    // The comparison is false for NaN, which therefore becomes 0, as does -0.25; infinity is cut
    // to 1. Clamping before the demotion keeps the result within 0 to max. With max = 255, 0.5
    // gives 127.5 + 0.5 = 128.
    const auto inRange = hn::IfThenElseZero(v > hn::Zero(df), hn::Min(v, hn::Set(df, 1.0f)));
    return hn::DemoteTo(DI(), hn::MulAdd(hn::PromoteTo(dd, inRange), hn::Set(dd, max), hn::Set(dd, 0.5)));
}

// With three channels a is ignored, so callers may pass zeros there and skip converting it.
template <class DOut>
HWY_INLINE void StorePixels(DOut d, hn::Vec<DOut> r, hn::Vec<DOut> g, hn::Vec<DOut> b, hn::Vec<DOut> a, int channels,
                            hn::TFromD<DOut>* out) {
    if (channels == 4) hn::StoreInterleaved4(r, g, b, a, d, out);
    else hn::StoreInterleaved3(r, g, b, d, out);
}

// Float B, G, R, A to samples of OutMax (255 or 65535) in an OutT.
template <typename OutT>
int32_t FloatToInt(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out) {
    const DF df;
    const hn::Rebind<OutT, DD> dout;
    const double max = sizeof(OutT) == 1 ? 255.0 : 65535.0;
    // One float per double lane, as the rounding is done in double: a 256-bit vector advances 4
    // pixels a step, not 8.
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(df));
    int32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        hn::Vec<DF> b, g, r, a;
        hn::LoadInterleaved4(df, reinterpret_cast<const float*>(row) + 4 * std::size_t(x), b, g, r, a);
        const auto code = [&](hn::Vec<DF> v) {
            // FloatCode leaves 32-bit integers already within OutT's range, so this demotion only
            // narrows.
            const auto c = hn::DemoteTo(dout, FloatCode(v, max));
            if constexpr (sizeof(OutT) == 1) return c;
            else return InOrder(c, bigEndian);
        };
        StorePixels(dout, code(r), code(g), code(b), channels == 4 ? code(a) : hn::Zero(dout), channels,
                    reinterpret_cast<OutT*>(out) + std::size_t(x) * channels);
    }
    return x;
}

int32_t Float32To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out) {
    return FloatToInt<uint16_t>(row, width, channels, bigEndian, out);
}
int32_t Float32To8(const uint8_t* row, int32_t width, int channels, uint8_t* out) {
    // The byte order is a placeholder: the 8-bit branch of FloatToInt never looks at it.
    return FloatToInt<uint8_t>(row, width, channels, false, out);
}

// 8-bit B, G, R, A: the same codes to 8 bits, times 257 to 16.
int32_t Bgra8To8(const uint8_t* row, int32_t width, int channels, uint8_t* out) {
    // Nothing is rescaled, only reordered, so the lanes can be bytes and a 128-bit vector takes 16
    // pixels a step.
    const hn::ScalableTag<uint8_t> d8;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d8));
    int32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        hn::Vec<decltype(d8)> b, g, r, a;
        hn::LoadInterleaved4(d8, row + 4 * std::size_t(x), b, g, r, a);
        StorePixels(d8, r, g, b, a, channels, out + std::size_t(x) * channels);
    }
    return x;
}

int32_t Bgra8To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out) {
    const D16 d16;
    const hn::Rebind<uint8_t, D16> d8;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d16));
    int32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        hn::Vec<decltype(d8)> b, g, r, a;
        hn::LoadInterleaved4(d8, row + 4 * std::size_t(x), b, g, r, a);
        const auto wide = [&](hn::Vec<decltype(d8)> v) {
            // 257 repeats the byte, so 0x80 becomes 0x8080 and 255 becomes 65535, the full range
            // exactly.
            return InOrder(hn::Mul(hn::PromoteTo(d16, v), hn::Set(d16, uint16_t{257})), bigEndian);
        };
        StorePixels(d16, wide(r), wide(g), wide(b), channels == 4 ? wide(a) : hn::Zero(d16), channels,
                    reinterpret_cast<uint16_t*>(out) + std::size_t(x) * channels);
    }
    return x;
}

using D8 = hn::Rebind<uint8_t, D32>;

// Round(v x 255 / 1023) for a 10-bit v: for each of these numerators n the
// quotient by 1023 is (n + n / 1024) / 1024.
HWY_INLINE hn::Vec<D8> Code10To8(D32 d, hn::Vec<D32> v) {
    const auto n = hn::Add(hn::Mul(v, hn::Set(d, 255u)), hn::Set(d, 511u));
    // The inner shift corrects for dividing by 1024 in place of 1023. At v = 512, n is 131071: n /
    // 1024 alone gives 127, while (131071 + 127) / 1024 gives 128, the rounded value of 127.6.
    const auto q = hn::ShiftRight<10>(hn::Add(n, hn::ShiftRight<10>(n)));
    return hn::DemoteTo(D8(), hn::BitCast(hn::RebindToSigned<D32>(), q));
}

// Round(min(v, 32768) x 255 / 32768).
HWY_INLINE hn::Vec<D8> Code15To8(D32 d, hn::Vec<D32> v) {
    const auto c = hn::Min(v, hn::Set(d, 32768u));
    // Halves round up: 16384 gives (4177920 + 16384) / 32768 = 128, and the clamped top gives 255.
    const auto q = hn::ShiftRight<15>(hn::Add(hn::Mul(c, hn::Set(d, 255u)), hn::Set(d, 16384u)));
    return hn::DemoteTo(D8(), hn::BitCast(hn::RebindToSigned<D32>(), q));
}

int32_t Rgb10To8(const uint8_t* row, int32_t width, int channels, uint8_t* out) {
    const D32 d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto mask = hn::Set(d, 0x3FFu);
    int32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        const auto words = hn::LoadU(d, reinterpret_cast<const uint32_t*>(row) + x);
        // The same bit positions as in Rgb10To16. The format's alpha is not read, so a fourth
        // channel is set to 255.
        StorePixels(D8(), Code10To8(d, hn::And(hn::ShiftRight<22>(words), mask)),
                    Code10To8(d, hn::And(hn::ShiftRight<12>(words), mask)),
                    Code10To8(d, hn::And(hn::ShiftRight<2>(words), mask)), hn::Set(D8(), uint8_t{255}), channels,
                    out + std::size_t(x) * channels);
    }
    return x;
}

int32_t Bgra15To8(const uint8_t* row, int32_t width, int channels, uint8_t* out) {
    const D32 d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    int32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        hn::Vec<D16> b16, g16, r16, a16;
        hn::LoadInterleaved4(D16(), reinterpret_cast<const uint16_t*>(row) + 4 * std::size_t(x), b16, g16, r16, a16);
        // The 16-bit lanes are widened first, since the product with 255 needs up to 23 bits.
        const auto code = [&](hn::Vec<D16> v) { return Code15To8(d, hn::PromoteTo(d, v)); };
        StorePixels(D8(), code(r16), code(g16), code(b16), channels == 4 ? code(a16) : hn::Zero(D8()), channels,
                    out + std::size_t(x) * channels);
    }
    return x;
}

using DF32 = hn::Rebind<float, D32>;

// Unlike the interleaved stores, x counts floats within each plane, whatever the channel count.
// planes[3] is left untouched unless there are four channels.
HWY_INLINE void StorePlanes(hn::Vec<DF32> r, hn::Vec<DF32> g, hn::Vec<DF32> b, hn::Vec<DF32> a, int channels,
                            float* const planes[4], int32_t x) {
    const DF32 df;
    hn::StoreU(r, df, planes[0] + x);
    hn::StoreU(g, df, planes[1] + x);
    hn::StoreU(b, df, planes[2] + x);
    if (channels == 4) hn::StoreU(a, df, planes[3] + x);
}

// Integer codes over their range's top, one division each as the scalar
// path divides.
HWY_INLINE hn::Vec<DF32> Scaled(hn::Vec<D32> codes, float max) {
    const DF32 df;
    // The codes are at most 65535, so the signed view never turns negative and each converts to
    // float exactly.
    return hn::Div(hn::ConvertTo(df, hn::BitCast(hn::RebindToSigned<D32>(), codes)), hn::Set(df, max));
}

// Planes keep values that the integer kernels would clamp. Floats are copied as they are,
// negatives and NaN included, and a 15-bit code of 40000 becomes about 1.22.
int32_t PlanesFrom(const uint8_t* row, int32_t width, int layout, int channels, float* const planes[4]) {
    const D32 d;
    const DF32 df;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    int32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        hn::Vec<DF32> r, g, b, a;
        if (layout == kPlanesFloat) {
            hn::LoadInterleaved4(df, reinterpret_cast<const float*>(row) + 4 * std::size_t(x), b, g, r, a);
        } else if (layout == kPlanes10) {
            const auto words = hn::LoadU(d, reinterpret_cast<const uint32_t*>(row) + x);
            const auto mask = hn::Set(d, 0x3FFu);
            r = Scaled(hn::And(hn::ShiftRight<22>(words), mask), 1023.0f);
            g = Scaled(hn::And(hn::ShiftRight<12>(words), mask), 1023.0f);
            b = Scaled(hn::And(hn::ShiftRight<2>(words), mask), 1023.0f);
            // Opaque, as this layout supplies no alpha here.
            a = hn::Set(df, 1.0f);
        } else {
            // Any layout value other than the two tested above is read as four 16-bit codes, so a
            // new constant needs its own branch before this one.
            hn::Vec<D16> b16, g16, r16, a16;
            hn::LoadInterleaved4(D16(), reinterpret_cast<const uint16_t*>(row) + 4 * std::size_t(x), b16, g16, r16, a16);
            r = Scaled(hn::PromoteTo(d, r16), 32768.0f), g = Scaled(hn::PromoteTo(d, g16), 32768.0f);
            b = Scaled(hn::PromoteTo(d, b16), 32768.0f), a = Scaled(hn::PromoteTo(d, a16), 32768.0f);
        }
        StorePlanes(r, g, b, a, channels, planes, x);
    }
    return x;
}

} // namespace HWY_NAMESPACE
} // namespace hostlib::simdrows
HWY_AFTER_NAMESPACE();
#endif

#if !__has_include("hwy/highway.h") || HWY_ONCE
namespace hostlib::simdrows {

#if __has_include("hwy/highway.h")
// Each export builds the table of per-target versions that HWY_DYNAMIC_DISPATCH looks up by name.
// This part is compiled once, after all the targets, so a new kernel needs a line here and one in
// the list at the end.
HWY_EXPORT(Rgb10To16);
HWY_EXPORT(Bgra15To16);
HWY_EXPORT(Float32To16);
HWY_EXPORT(Bgra8To16);
HWY_EXPORT(Float32To8);
HWY_EXPORT(Bgra8To8);
HWY_EXPORT(Rgb10To8);
HWY_EXPORT(Bgra15To8);
HWY_EXPORT(PlanesFrom);

// Written out by hand because its parameters fit neither macro below.
int32_t PlanesFrom(const uint8_t* row, int32_t width, int layout, int channels, float* const planes[4]) {
    return HWY_DYNAMIC_DISPATCH(PlanesFrom)(row, width, layout, channels, planes);
}

// Defines the function callers link to; the dispatch inside chooses the version for the processor
// it runs on.
#define SIMDROWS_16(name)                                                                      \
    int32_t name(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out) { \
        return HWY_DYNAMIC_DISPATCH(name)(row, width, channels, bigEndian, out);                \
    }
#define SIMDROWS_8(name)                                                          \
    int32_t name(const uint8_t* row, int32_t width, int channels, uint8_t* out) { \
        return HWY_DYNAMIC_DISPATCH(name)(row, width, channels, out);              \
    }
#else
// A count of 0 tells the caller that no pixel was written, so its scalar path does the whole row.
#define SIMDROWS_16(name) \
    int32_t name(const uint8_t*, int32_t, int, bool, uint8_t*) { return 0; }
#define SIMDROWS_8(name) \
    int32_t name(const uint8_t*, int32_t, int, uint8_t*) { return 0; }
int32_t PlanesFrom(const uint8_t*, int32_t, int, int, float* const[4]) { return 0; }
#endif

// One list serves both builds: the macros expand to dispatchers with Highway and to stubs without
// it, so the set of functions stays the same.
SIMDROWS_16(Rgb10To16)
SIMDROWS_16(Bgra15To16)
SIMDROWS_16(Float32To16)
SIMDROWS_16(Bgra8To16)
SIMDROWS_8(Float32To8)
SIMDROWS_8(Bgra8To8)
SIMDROWS_8(Rgb10To8)
SIMDROWS_8(Bgra15To8)
#undef SIMDROWS_16
#undef SIMDROWS_8

} // namespace hostlib::simdrows
#endif
