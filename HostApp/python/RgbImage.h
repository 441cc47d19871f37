#pragma once
#include "ClipReader.h"
#include "ImageMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pyhost {

enum class Sample { UInt8, UInt16, Float32 };

// What read_rgb asks for: the samples, alpha (none: the clip's own), and
// the threads that turn the frame into the image (0: the machine's cores).
struct RgbRequest {
    Sample sample = Sample::Float32;
    std::optional<bool> alpha;
    int threads = 0;
};

// An image as image files hold it: rows top first, R, G, B (and A) per
// pixel, with the values `convert` writes (a PNG of 8 or 16 bits, a float
// EXR).
struct RgbImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    Sample sample = Sample::Float32;
    ImageMemory pixels;
    std::size_t bytes = 0;
    // The frame came in float and held levels its conversion took past the
    // float range, which the importer keeps at the range's ends.
    bool levelsPastFloatRange = false;
};

// The clip's frame in the layout convert would take for the image, turned
// into the image's samples. Call without the interpreter's lock.
RgbImage ReadRgb(ClipReader& clip, const RgbRequest& request, const std::vector<uint8_t>& record);

} // namespace pyhost
