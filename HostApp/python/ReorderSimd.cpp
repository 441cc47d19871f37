#include "ReorderSimd.h"

#include <cstddef>

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ReorderSimd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace pyhost::simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D, class T>
HWY_INLINE int32_t Reorder(D d, const T* row, int32_t width, int channels, T* out, hn::Mask<D>* ends) {
    const auto lanes = static_cast<int32_t>(hn::Lanes(d));
    int32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        hn::Vec<D> b, g, r, a;
        hn::LoadInterleaved4(d, row + 4 * std::size_t(x), b, g, r, a);
        T* at = out + std::size_t(x) * static_cast<std::size_t>(channels);
        if (channels == 4) hn::StoreInterleaved4(r, g, b, a, d, at);
        else hn::StoreInterleaved3(r, g, b, d, at);
        if constexpr (sizeof(T) == 4) {
            // Without the sign bit, the largest float's bits.
            const auto magnitude = hn::Set(d, T{0x7fffffffu});
            const auto top = hn::Set(d, T{0x7f7fffffu});
            *ends = hn::Or(*ends, hn::Or(hn::Or(hn::Eq(hn::And(b, magnitude), top), hn::Eq(hn::And(g, magnitude), top)),
                                         hn::Or(hn::Eq(hn::And(r, magnitude), top), hn::Eq(hn::And(a, magnitude), top))));
        }
    }
    return x;
}

int32_t ReorderFloatRow(const uint32_t* row, int32_t width, int channels, uint32_t* out, bool& ends) {
    const hn::ScalableTag<uint32_t> d;
    auto found = hn::FirstN(d, 0);
    const int32_t done = Reorder(d, row, width, channels, out, &found);
    if (!hn::AllFalse(d, found)) ends = true;
    return done;
}

int32_t ReorderByteRow(const uint8_t* row, int32_t width, int channels, uint8_t* out) {
    const hn::ScalableTag<uint8_t> d;
    return Reorder(d, row, width, channels, out, static_cast<hn::Mask<decltype(d)>*>(nullptr));
}

} // namespace HWY_NAMESPACE
} // namespace pyhost::simd
HWY_AFTER_NAMESPACE();
#endif

#if !__has_include("hwy/highway.h") || HWY_ONCE
namespace pyhost::simd {

#if __has_include("hwy/highway.h")
HWY_EXPORT(ReorderFloatRow);
HWY_EXPORT(ReorderByteRow);

int32_t ReorderFloatRow(const uint32_t* row, int32_t width, int channels, uint32_t* out, bool& ends) {
    return HWY_DYNAMIC_DISPATCH(ReorderFloatRow)(row, width, channels, out, ends);
}
int32_t ReorderByteRow(const uint8_t* row, int32_t width, int channels, uint8_t* out) {
    return HWY_DYNAMIC_DISPATCH(ReorderByteRow)(row, width, channels, out);
}
#else
int32_t ReorderFloatRow(const uint32_t*, int32_t, int, uint32_t*, bool&) { return 0; }
int32_t ReorderByteRow(const uint8_t*, int32_t, int, uint8_t*) { return 0; }
#endif

} // namespace pyhost::simd
#endif
