#pragma once
// What a clip says about itself, as EXR attributes hold it: one reckoning
// for both ways an EXR is written, so their headers agree.
#include "hostlib/FrameStore.h"
#include "hostlib/ImageOptions.h"

#include <cstdint>
#include <optional>

namespace hostlib {

struct ExrClipAttributes {
    std::optional<float> pixelAspect;       // pixelAspectRatio, within what OpenEXR takes
    std::optional<float> exactPixelAspect;  // kClipPixelAspectAttribute, when pixelAspect could not hold it
    struct Timecode {
        uint32_t timeAndFlags, userData;
    };
    std::optional<Timecode> timecode;
    struct Rate {
        int32_t num;
        uint32_t denom;
    };
    std::optional<Rate> framesPerSecond;
};

ExrClipAttributes ExrClipAttributesFor(const ImageOptions& o);

} // namespace hostlib
