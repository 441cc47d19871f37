#include "ExrClipAttributes.h"

#include <ImfTimeCode.h>
#include <algorithm>
#include <exception>

namespace hostlib {

ExrClipAttributes ExrClipAttributesFor(const ImageOptions& o) {
    ExrClipAttributes a;
    if (o.pixelAspect && o.pixelAspect->first && o.pixelAspect->second) {
        // OpenEXR refuses (writing and reading) a pixelAspectRatio beyond a
        // million either way: such a clip's ratio goes in as the nearest one
        // it holds, and as it is in an attribute of its own.
        constexpr double kMost = 1e6, kLeast = 1e-6;
        const auto [h, v] = *o.pixelAspect;
        const double ratio = static_cast<double>(h) / v;
        a.pixelAspect = static_cast<float>(std::clamp(ratio, kLeast, kMost));
        if (ratio < kLeast || ratio > kMost) a.exactPixelAspect = static_cast<float>(ratio);
    }
    if (o.timecode) {
        const ImageTimecode& t = *o.timecode;
        try {
            const Imf::TimeCode tc(t.hours, t.minutes, t.seconds, t.frames, t.dropFrame, false, t.secondField);
            a.timecode = ExrClipAttributes::Timecode{tc.timeAndFlags(), tc.userData()};
        } catch (const std::exception&) {
            // Digits outside a time code's ranges: the image goes without one.
        }
    }
    if (o.frameRate && o.frameRate->first > 0 && o.frameRate->second > 0)
        a.framesPerSecond = ExrClipAttributes::Rate{o.frameRate->first, static_cast<uint32_t>(o.frameRate->second)};
    return a;
}

} // namespace hostlib
