/*
 * Scans a 32-bit float frame, row by row, for a sample equal to the largest finite float or its
 * negative. Other layouts give false.
 */
#include "hostlib/FrameLevels.h"

#include "protocol/PixelFormats.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace hostlib {

bool HoldsFloatRangeEnds(const Frame& frame) {
    if (frame.args.layout != PIXFMT_BGRA32F || !frame.pixels || frame.args.width <= 0) return false;
    constexpr float top = std::numeric_limits<float>::max();
    // Four samples per pixel; row padding beyond them is never read.
    const auto values = static_cast<std::size_t>(frame.args.width) * 4;
    for (int32_t y = 0; y < frame.args.height; ++y) {
        const char* row = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.rowBytes;
        // Counted without an early exit, so the loop stays a vector one.
        unsigned found = 0;
        for (std::size_t i = 0; i < values; ++i) {
            float v;
            std::memcpy(&v, row + i * sizeof v, sizeof v);
            // An exact match, so infinities and NaN do not count.
            found |= std::fabs(v) == top;
        }
        if (found) return true;
    }
    return false;
}

} // namespace hostlib
