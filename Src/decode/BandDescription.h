#pragma once
#include "decode/RowKernel.h"

#include <cstdint>

struct ByteLanes10;
struct ElementFormat;

// What every band of one frame shares: built once per frame request and read
// by each band's conversion, which adds only where its rows are. It lives
// until the request has seen its last band converted.
struct BandDescription {
    char* destination = nullptr;  // the frame's pixel address, not a band's
    int32_t destRowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;  // rows of the whole frame
    bool swapBytes = false;
    int32_t sourceRowBytes = 0;  // file row distance, end-of-line padding included
    int32_t bitDepth = 0;
    bool packed = false;
    bool methodB = false;  // filled 10-bit words with the codes two bits lower (DPX packing 2)
    uint32_t pixelFormat = 0;
    const float* floatTable = nullptr;
    const uint8_t* byteTable = nullptr;
    const ByteLanes10* lanes = nullptr;  // the 10-bit byte table prepared; null: each band prepares it
    // The form of the rows after the first kernels', read by their kernels.
    const ElementFormat* picture = nullptr;
    bool passThrough = false;  // the settings change nothing: float samples go out as they are
    // The alpha element beside the picture, and its file row distance.
    const ElementFormat* alphaElement = nullptr;
    int32_t alphaRowBytes = 0;
    RowKernel kernel = RowKernel::None;  // the plan's; None converts nothing
};
