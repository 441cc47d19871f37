#pragma once
#include "hostlib/FrameStore.h"

#include <cstddef>
#include <cstdint>

namespace hostlib {

// Interleaved integer samples as an image file or a raw stream keeps them:
// R, G, B and with four channels A, each of depth bits (8 or 16) in the
// given byte order.
struct SampleShape {
    int depth = 16;
    int channels = 3;
    bool bigEndian = false;
};

std::size_t SampleRowBytes(int width, const SampleShape& shape);

// Image row y (0 = top, whatever the frame's row order) in out
// (SampleRowBytes of the frame's width), rescaled as WriteImage documents.
// The frame must be whole.
void ImageRowSamples(const Frame& frame, int y, const SampleShape& shape, uint8_t* out);

// Image row y as little-endian floats in the planes R, G, B and, with four
// channels, A (a frame's width of floats each).
void ImageRowPlanes(const Frame& frame, int y, int channels, uint8_t* const planes[4]);

} // namespace hostlib
