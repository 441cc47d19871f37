#pragma once
#include "decode/RowKernels.h"

#include <cstdint>

// A 10-bit byte table spread into one 32-bit word per channel, each entry
// already at its byte of a BGRA8 pixel (alpha folded into the red word), so a
// pixel is three loads and two ORs. Built once per band; 12 KiB, lives on
// the converting thread's stack.
struct ByteLanes10 {
    uint32_t blue[1024];
    uint32_t green[1024];
    uint32_t redAlpha[1024];
};

void PrepareByteLanes(const uint8_t* table, ByteLanes10& lanes);

// UnpackFilled10To8u and UnpackPacked10To8u with the table prepared; same
// output byte for byte.
void UnpackFilled10To8uLanes(uint8_t* source, int32_t width, bool swapBytes, const ByteLanes10& lanes,
                             uint8_t* destination, Filled10Method method = Filled10Method::A);
void UnpackPacked10To8uLanes(const uint8_t* source, int32_t width, bool swapBytes, const ByteLanes10& lanes,
                             uint8_t* destination);
