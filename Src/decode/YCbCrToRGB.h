#pragma once
#include "decode/FloatCodes.h"

#include <cstdint>

// YCbCr samples of a depth to R, G, B: video range (Y 16 to 235, chroma 16
// to 240 around 128, scaled to the depth) and the matrix of the
// recommendation the element names.
class YCbCrToRGB {
public:
    // The constants of a depth and matrix, for kernels that take the same
    // steps a vector at a time.
    struct Constants {
        float max, yBlack, yScale, cZero, cScale, rCr, bCb, gCb, gCr;
    };

    YCbCrToRGB(bool rec601, int32_t bits) {
        const float step = static_cast<float>(1u << bits) / 256.0f;
        k_.max = static_cast<float>((1u << bits) - 1);
        k_.yBlack = 16.0f * step;
        k_.yScale = 1.0f / (219.0f * step);
        k_.cZero = 128.0f * step;
        k_.cScale = 1.0f / (224.0f * step);
        const float kr = rec601 ? 0.299f : 0.2126f, kb = rec601 ? 0.114f : 0.0722f, kg = 1.0f - kr - kb;
        k_.rCr = 2.0f * (1.0f - kr);
        k_.bCb = 2.0f * (1.0f - kb);
        k_.gCb = -k_.bCb * kb / kg;
        k_.gCr = -k_.rCr * kr / kg;
    }
    const Constants& Values() const { return k_; }

    // What a chroma pair adds to R, G and B; linear, so the mean of two
    // pairs' offsets is the offset of their mean (4:2:2's odd pixels).
    struct Offsets {
        float r, g, b;
    };
    Offsets Chroma(float cb, float cr) const {
        const float u = (cb - k_.cZero) * k_.cScale, v = (cr - k_.cZero) * k_.cScale;
        return {k_.rCr * v, k_.gCb * u + k_.gCr * v, k_.bCb * u};
    }
    static Offsets Mean(const Offsets& a, const Offsets& b) {
        return {0.5f * (a.r + b.r), 0.5f * (a.g + b.g), 0.5f * (a.b + b.b)};
    }
    // 0 at video black, 1 at video white; outside the range as it falls.
    struct Levels {
        float r, g, b;
    };
    Levels operator()(float y, const Offsets& c) const {
        const float l = (y - k_.yBlack) * k_.yScale;
        return {l + c.r, l + c.g, l + c.b};
    }
    // A level as a code of the depth.
    uint16_t Code(float level) const { return static_cast<uint16_t>(Clamp01(level) * k_.max + 0.5f); }

private:
    Constants k_;
};
