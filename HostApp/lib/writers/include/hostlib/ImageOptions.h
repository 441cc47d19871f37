#pragma once
// What an image is written with: plain values the writers of every kind
// read, apart from the writing itself.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace hostlib {

// A time code as image files keep it: at 50 fps and above it counts frame
// pairs, and the second frame of a pair is flagged.
struct ImageTimecode {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool dropFrame = false;
    bool secondField = false;
};

// EXR compression as oiiotool names it ("zip", "piz", "dwaa", ...), with a
// quality (OpenEXR's DWA compression level) for dwaa and dwab.
struct ExrCompression {
    std::string name = "zip";
    std::optional<float> quality;
};
// The highest DWA quality taken: past it OpenEXR quantises a 0..1 picture
// away (from about 4e5 it holds only zeros).
inline constexpr float kMostDwaQuality = 100000.0f;

struct ImageOptions {
    int pngDepth = 16;  // PNG bits per sample: 8 or 16
    bool half = false;  // EXR: half-float channels instead of float
    ExrCompression exrCompression;
    // What the clip says about itself, carried into the image.
    std::optional<std::pair<uint32_t, uint32_t>> pixelAspect;  // horizontal : vertical, both non-zero
    std::optional<ImageTimecode> timecode;                     // EXR only
    std::optional<std::pair<int32_t, int32_t>> frameRate;      // EXR only: rate / scale, both positive
    bool keepExisting = false;  // fail rather than replace a file already under the name
    bool alpha = false;  // RGBA: the frame's A is the image's alpha (opaque from a layout without one)
};

// The EXR attribute (float) that keeps a clip's pixel aspect ratio beyond
// what pixelAspectRatio may hold (10^-6 to 10^6), which then holds the
// nearest of those.
inline constexpr const char* kClipPixelAspectAttribute = "clipPixelAspectRatio";

} // namespace hostlib
