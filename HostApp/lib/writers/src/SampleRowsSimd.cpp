#include "SampleRowsSimd.h"

#include <cstddef>

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "SampleRowsSimd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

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
    const auto tail = hn::ShiftRight<25>(hn::Mul(hn::Add(hn::Mul(v, hn::Set(d, 63u)), hn::Set(d, 511u)), hn::Set(d, 32801u)));
    return hn::Add(hn::ShiftLeft<6>(v), tail);
}

// Round(min(v, 32768) x 65535 / 32768), within 32 bits.
HWY_INLINE hn::Vec<D32> Code15To16(D32 d, hn::Vec<D32> v) {
    const auto c = hn::Min(v, hn::Set(d, 32768u));
    return hn::ShiftRight<15>(hn::Add(hn::Mul(c, hn::Set(d, 65535u)), hn::Set(d, 16384u)));
}

HWY_INLINE hn::Vec<D16> Narrow(D32, hn::Vec<D32> v, bool bigEndian) {
    const D16 d16;
    const hn::RebindToSigned<D32> di;
    auto n = hn::DemoteTo(d16, hn::BitCast(di, v));  // every value fits: no saturation
    if (bigEndian) n = hn::Or(hn::ShiftLeft<8>(n), hn::ShiftRight<8>(n));
    return n;
}

HWY_INLINE void Store(hn::Vec<D16> r, hn::Vec<D16> g, hn::Vec<D16> b, int channels, uint16_t* out) {
    const D16 d16;
    if (channels == 4) hn::StoreInterleaved4(r, g, b, hn::Set(d16, uint16_t{0xFFFF}), d16, out);
    else hn::StoreInterleaved3(r, g, b, d16, out);
}

// Whole vectors of pixels only: the pixels done.
int32_t Rgb10To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out) {
    const D32 d;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
    const auto mask = hn::Set(d, 0x3FFu);
    int32_t x = 0;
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
        hn::Vec<D16> b16, g16, r16, a16;
        hn::LoadInterleaved4(d16, reinterpret_cast<const uint16_t*>(row) + 4 * std::size_t(x), b16, g16, r16, a16);
        const auto r = Code15To16(d, hn::PromoteTo(d, r16));
        const auto g = Code15To16(d, hn::PromoteTo(d, g16));
        const auto b = Code15To16(d, hn::PromoteTo(d, b16));
        uint16_t* at = reinterpret_cast<uint16_t*>(out) + std::size_t(x) * channels;
        if (channels == 4) {
            const auto a = Narrow(d, Code15To16(d, hn::PromoteTo(d, a16)), bigEndian);
            hn::StoreInterleaved4(Narrow(d, r, bigEndian), Narrow(d, g, bigEndian), Narrow(d, b, bigEndian), a, d16, at);
        } else {
            hn::StoreInterleaved3(Narrow(d, r, bigEndian), Narrow(d, g, bigEndian), Narrow(d, b, bigEndian), d16, at);
        }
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
HWY_EXPORT(Rgb10To16);
HWY_EXPORT(Bgra15To16);

int32_t Rgb10To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out) {
    return HWY_DYNAMIC_DISPATCH(Rgb10To16)(row, width, channels, bigEndian, out);
}
int32_t Bgra15To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out) {
    return HWY_DYNAMIC_DISPATCH(Bgra15To16)(row, width, channels, bigEndian, out);
}
#else
int32_t Rgb10To16(const uint8_t*, int32_t, int, bool, uint8_t*) { return 0; }
int32_t Bgra15To16(const uint8_t*, int32_t, int, bool, uint8_t*) { return 0; }
#endif

} // namespace hostlib::simdrows
#endif
