#include "decode/YCbCrRows.h"

// Highway includes this file once per target; the scalar code only once.
#ifndef DECODE_YCBCRROWS_SCALAR
#define DECODE_YCBCRROWS_SCALAR
namespace {

float F(uint16_t v) { return static_cast<float>(v); }

void Put(const YCbCrToRGB& ycc, float y, const YCbCrToRGB::Offsets& c, std::size_t i, uint16_t* r, uint16_t* g,
         uint16_t* b) {
    const YCbCrToRGB::Levels l = ycc(y, c);
    r[i] = ycc.Code(l.r);
    g[i] = ycc.Code(l.g);
    b[i] = ycc.Code(l.b);
}

void Scalar444(const YCbCrToRGB& ycc, const uint16_t* s, std::size_t from, std::size_t width, uint16_t* r,
               uint16_t* g, uint16_t* b) {
    for (std::size_t i = from; i < width; ++i) Put(ycc, F(s[3 * i + 1]), ycc.Chroma(F(s[3 * i]), F(s[3 * i + 2])), i, r, g, b);
}

// Offsets of pairs [from, pairs), one array a channel.
void ScalarOffsets(const YCbCrToRGB& ycc, const uint16_t* s, std::size_t from, std::size_t pairs, float* o,
                   std::size_t stride) {
    for (std::size_t p = from; p < pairs; ++p) {
        const YCbCrToRGB::Offsets c = ycc.Chroma(F(s[4 * p]), F(s[4 * p + 2]));
        o[p] = c.r, o[stride + p] = c.g, o[2 * stride + p] = c.b;
    }
}

void Scalar422(const YCbCrToRGB& ycc, const uint16_t* s, std::size_t from, std::size_t pairs, const float* o,
               std::size_t stride, uint16_t* r, uint16_t* g, uint16_t* b) {
    for (std::size_t p = from; p < pairs; ++p) {
        const YCbCrToRGB::Offsets c{o[p], o[stride + p], o[2 * stride + p]};
        const YCbCrToRGB::Offsets next{o[p + 1], o[stride + p + 1], o[2 * stride + p + 1]};
        Put(ycc, F(s[4 * p + 1]), c, 2 * p, r, g, b);
        Put(ycc, F(s[4 * p + 3]), YCbCrToRGB::Mean(c, next), 2 * p + 1, r, g, b);
    }
}

} // namespace
#endif

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decode/YCbCrRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace ycbcrrows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One float lane a pixel (a pair for 4:2:2's chroma); the samples load as
// half as wide lanes, interleaved as the row holds them. Every step is the
// scalar one's, multiply and add apart, so each code is the scalar code.
using DF = hn::ScalableTag<float>;
using D16 = hn::Rebind<uint16_t, DF>;
using DI = hn::Rebind<int32_t, DF>;
using VF = hn::Vec<DF>;
using V16 = hn::Vec<D16>;

struct Lanes {
    VF max, yBlack, yScale, cZero, cScale, rCr, bCb, gCb, gCr, zero, one, half;
    explicit Lanes(const YCbCrToRGB::Constants& k)
        : max(hn::Set(DF(), k.max)), yBlack(hn::Set(DF(), k.yBlack)), yScale(hn::Set(DF(), k.yScale)),
          cZero(hn::Set(DF(), k.cZero)), cScale(hn::Set(DF(), k.cScale)), rCr(hn::Set(DF(), k.rCr)),
          bCb(hn::Set(DF(), k.bCb)), gCb(hn::Set(DF(), k.gCb)), gCr(hn::Set(DF(), k.gCr)), zero(hn::Zero(DF())),
          one(hn::Set(DF(), 1.0f)), half(hn::Set(DF(), 0.5f)) {}

    HWY_INLINE VF Level(V16 y) const { return hn::Mul(hn::Sub(ToFloat(y), yBlack), yScale); }
    HWY_INLINE void Chroma(V16 cb, V16 cr, VF& r, VF& g, VF& b) const {
        const VF u = hn::Mul(hn::Sub(ToFloat(cb), cZero), cScale), v = hn::Mul(hn::Sub(ToFloat(cr), cZero), cScale);
        r = hn::Mul(rCr, v);
        g = hn::Add(hn::Mul(gCb, u), hn::Mul(gCr, v));
        b = hn::Mul(bCb, u);
    }
    // Clamp01 for the finite levels YCbCr gives.
    HWY_INLINE V16 Code(VF level) const {
        const VF c = hn::Min(hn::Max(level, zero), one);
        return hn::DemoteTo(D16(), hn::ConvertTo(DI(), hn::Add(hn::Mul(c, max), half)));
    }
    static HWY_INLINE VF ToFloat(V16 v) { return hn::ConvertTo(DF(), hn::PromoteTo(DI(), v)); }
};

void Codes444(const YCbCrToRGB& ycc, const uint16_t* s, std::size_t width, uint16_t* r, uint16_t* g, uint16_t* b) {
    const D16 d16;
    const Lanes k(ycc.Values());
    const std::size_t n = hn::Lanes(DF());
    std::size_t i = 0;
    for (; i + n <= width; i += n) {
        V16 cb, y, cr;
        hn::LoadInterleaved3(d16, s + 3 * i, cb, y, cr);
        VF or_, og, ob;
        k.Chroma(cb, cr, or_, og, ob);
        const VF l = k.Level(y);
        hn::StoreU(k.Code(hn::Add(l, or_)), d16, r + i);
        hn::StoreU(k.Code(hn::Add(l, og)), d16, g + i);
        hn::StoreU(k.Code(hn::Add(l, ob)), d16, b + i);
    }
    Scalar444(ycc, s, i, width, r, g, b);
}

void Codes422(const YCbCrToRGB& ycc, const uint16_t* s, std::size_t width, float* o, uint16_t* r, uint16_t* g,
              uint16_t* b) {
    const D16 d16;
    const DF df;
    const Lanes k(ycc.Values());
    const std::size_t n = hn::Lanes(df), pairs = (width + 1) / 2, stride = pairs + 1;
    float *oR = o, *oG = o + stride, *oB = o + 2 * stride;
    std::size_t p = 0;
    for (; p + n <= pairs; p += n) {
        V16 cb, y0, cr, y1;
        hn::LoadInterleaved4(d16, s + 4 * p, cb, y0, cr, y1);
        VF vr, vg, vb;
        k.Chroma(cb, cr, vr, vg, vb);
        hn::StoreU(vr, df, oR + p);
        hn::StoreU(vg, df, oG + p);
        hn::StoreU(vb, df, oB + p);
    }
    ScalarOffsets(ycc, s, p, pairs, o, stride);
    oR[pairs] = oR[pairs - 1], oG[pairs] = oG[pairs - 1], oB[pairs] = oB[pairs - 1];

    for (p = 0; p + n <= pairs; p += n) {
        V16 cb, y0, cr, y1;
        hn::LoadInterleaved4(d16, s + 4 * p, cb, y0, cr, y1);
        const VF l0 = k.Level(y0), l1 = k.Level(y1);
        const auto pixels = [&](const float* c, uint16_t* out) {
            const VF here = hn::LoadU(df, c + p), mean = hn::Mul(k.half, hn::Add(here, hn::LoadU(df, c + p + 1)));
            hn::StoreInterleaved2(k.Code(hn::Add(l0, here)), k.Code(hn::Add(l1, mean)), d16, out + 2 * p);
        };
        pixels(oR, r);
        pixels(oG, g);
        pixels(oB, b);
    }
    Scalar422(ycc, s, p, pairs, o, stride, r, g, b);
}

} // namespace HWY_NAMESPACE
} // namespace ycbcrrows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ycbcrrows {
HWY_EXPORT(Codes444);
HWY_EXPORT(Codes422);
} // namespace ycbcrrows

void YCbCr444ToCodes(const YCbCrToRGB& ycc, const uint16_t* samples, std::size_t width, uint16_t* r, uint16_t* g,
                     uint16_t* b) {
    HWY_DYNAMIC_DISPATCH(ycbcrrows::Codes444)(ycc, samples, width, r, g, b);
}

void YCbCr422ToCodes(const YCbCrToRGB& ycc, const uint16_t* samples, std::size_t width, float* offsets, uint16_t* r,
                     uint16_t* g, uint16_t* b) {
    if (width == 0) return;
    HWY_DYNAMIC_DISPATCH(ycbcrrows::Codes422)(ycc, samples, width, offsets, r, g, b);
}
#endif

#else  // no Highway: the compiler's own code

void YCbCr444ToCodes(const YCbCrToRGB& ycc, const uint16_t* samples, std::size_t width, uint16_t* r, uint16_t* g,
                     uint16_t* b) {
    Scalar444(ycc, samples, 0, width, r, g, b);
}

void YCbCr422ToCodes(const YCbCrToRGB& ycc, const uint16_t* samples, std::size_t width, float* offsets, uint16_t* r,
                     uint16_t* g, uint16_t* b) {
    if (width == 0) return;
    const std::size_t pairs = (width + 1) / 2, stride = pairs + 1;
    ScalarOffsets(ycc, samples, 0, pairs, offsets, stride);
    for (std::size_t c = 0; c < 3; ++c) offsets[c * stride + pairs] = offsets[c * stride + pairs - 1];
    Scalar422(ycc, samples, 0, pairs, offsets, stride, r, g, b);
}

#endif
