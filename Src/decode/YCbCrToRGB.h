#pragma once
#include "decode/FloatCodes.h"

#include <cstdint>

// YCbCr samples of a depth to R, G, B: video range (Y 16 to 235, chroma 16
// to 240 around 128, scaled to the depth) and the matrix of the
// recommendation the element names.
class YCbCrToRGB {
public:
    YCbCrToRGB(bool rec601, int32_t bits) : max_(static_cast<float>((1u << bits) - 1)) {
        const float step = static_cast<float>(1u << bits) / 256.0f;
        yBlack_ = 16.0f * step;
        yScale_ = 1.0f / (219.0f * step);
        cZero_ = 128.0f * step;
        cScale_ = 1.0f / (224.0f * step);
        const float kr = rec601 ? 0.299f : 0.2126f, kb = rec601 ? 0.114f : 0.0722f, kg = 1.0f - kr - kb;
        rCr_ = 2.0f * (1.0f - kr);
        bCb_ = 2.0f * (1.0f - kb);
        gCb_ = -bCb_ * kb / kg;
        gCr_ = -rCr_ * kr / kg;
    }
    // What a chroma pair adds to R, G and B; linear, so the mean of two
    // pairs' offsets is the offset of their mean (4:2:2's odd pixels).
    struct Offsets {
        float r, g, b;
    };
    Offsets Chroma(float cb, float cr) const {
        const float u = (cb - cZero_) * cScale_, v = (cr - cZero_) * cScale_;
        return {rCr_ * v, gCb_ * u + gCr_ * v, bCb_ * u};
    }
    static Offsets Mean(const Offsets& a, const Offsets& b) {
        return {0.5f * (a.r + b.r), 0.5f * (a.g + b.g), 0.5f * (a.b + b.b)};
    }
    // 0 at video black, 1 at video white; outside the range as it falls.
    struct Levels {
        float r, g, b;
    };
    Levels operator()(float y, const Offsets& c) const {
        const float l = (y - yBlack_) * yScale_;
        return {l + c.r, l + c.g, l + c.b};
    }
    // A level as a code of the depth.
    uint16_t Code(float level) const { return static_cast<uint16_t>(Clamp01(level) * max_ + 0.5f); }

private:
    float max_, yBlack_, yScale_, cZero_, cScale_, rCr_, bCb_, gCb_, gCr_;
};
