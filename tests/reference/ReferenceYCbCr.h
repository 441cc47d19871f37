#pragma once
#include <array>
#include <cmath>
#include <cstdint>

namespace reference {

// Video-range YCbCr samples of a depth (Y 16 to 235, Cb and Cr 16 to 240
// around 128, each times 2^(bits-8)) as R, G, B levels, 0 black and 1 white,
// straight from the recommendations' definitions: E'Y = Kr R + Kg G + Kb B,
// E'Pb = (B - E'Y) / (2 (1 - Kb)), E'Pr = (R - E'Y) / (2 (1 - Kr)).
inline std::array<double, 3> VideoYCbCrToRGB(int bits, bool rec601, double y, double cb, double cr) {
    const double step = std::ldexp(1.0, bits - 8);
    const double ey = (y / step - 16.0) / 219.0, pb = (cb / step - 128.0) / 224.0, pr = (cr / step - 128.0) / 224.0;
    const double kr = rec601 ? 0.299 : 0.2126, kb = rec601 ? 0.114 : 0.0722, kg = 1.0 - kr - kb;
    const double r = ey + 2.0 * (1.0 - kr) * pr, b = ey + 2.0 * (1.0 - kb) * pb;
    return {r, (ey - kr * r - kb * b) / kg, b};
}

struct YCbCrSample {
    int y, cb, cr;
};

// Samples whose R, G and B by either matrix lie well inside black to white,
// chroma of both signs, at 8 and 10 bits.
inline constexpr std::array<YCbCrSample, 6> kYCbCr8{
    {{126, 100, 150}, {90, 140, 120}, {170, 118, 146}, {60, 136, 110}, {200, 120, 132}, {110, 150, 104}}};
inline constexpr std::array<YCbCrSample, 6> kYCbCr10{
    {{505, 398, 601}, {362, 559, 478}, {683, 470, 583}, {241, 545, 441}, {801, 482, 529}, {440, 601, 415}}};

} // namespace reference
