#pragma once
#include "hostlib/FrameStore.h"

#include <string>

namespace hostlib {

enum class ImageKind { PNG, EXR, Unknown };

// By the output file's extension, without regard to case.
ImageKind ImageKindFor(const std::string& path);

// Whether a frame layout can be written as that kind: PNG takes BGRA8U (8-bit)
// and BGRA15U or RGB10 (16-bit); EXR takes BGRA32F.
bool LayoutSuits(ImageKind kind, uint32_t layout);

struct ImageOptions {
    bool half = false;  // EXR: half-float channels instead of float
};

// Writes the frame as an image, top row first whatever the frame's row order,
// atomically (never a half-written file under the final name). False and a
// reason on failure.
bool WriteImage(const std::string& path, const Frame& frame, const ImageOptions& options, std::string& error);

} // namespace hostlib
