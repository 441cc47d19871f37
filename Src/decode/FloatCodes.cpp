#include "decode/FloatCodes.h"

// Highway includes this file once per target; the scalar code only once.
#ifndef DECODE_FLOATCODES_SCALAR
#define DECODE_FLOATCODES_SCALAR
namespace {

void ScalarCodes(const float* samples, std::size_t from, std::size_t count, uint16_t* codes) {
    for (std::size_t i = from; i < count; ++i) codes[i] = FloatCode16(samples[i]);
}

} // namespace
#endif

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decode/FloatCodes.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace floatcodes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void Codes(const float* samples, std::size_t count, uint16_t* codes) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint16_t, decltype(df)> d16;
    const std::size_t lanes = hn::Lanes(df);
    const auto zero = hn::Zero(df), one = hn::Set(df, 1.0f);
    const auto scale = hn::Set(df, 65535.0f), half = hn::Set(df, 0.5f);
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        auto v = hn::LoadU(df, samples + i);
        // Clamp01 in lanes: a NaN compares false, so it gives 0.
        v = hn::IfThenElseZero(hn::Gt(v, zero), v);
        v = hn::IfThenElse(hn::Lt(v, one), v, one);
        // Multiply, then add: no fused rounding.
        const auto code = hn::ConvertTo(di, hn::Add(hn::Mul(v, scale), half));
        hn::StoreU(hn::DemoteTo(d16, code), d16, codes + i);
    }
    ScalarCodes(samples, i, count, codes);
}

} // namespace HWY_NAMESPACE
} // namespace floatcodes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace floatcodes {
HWY_EXPORT(Codes);
}

void FloatsToCodes16(const float* samples, std::size_t count, uint16_t* codes) {
    HWY_DYNAMIC_DISPATCH(floatcodes::Codes)(samples, count, codes);
}
#endif

#else

void FloatsToCodes16(const float* samples, std::size_t count, uint16_t* codes) {
    ScalarCodes(samples, 0, count, codes);
}

#endif
