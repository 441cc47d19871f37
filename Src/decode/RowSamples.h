#pragma once
#include "formats/ElementFormat.h"

#include <cstddef>
#include <cstdint>

// The first step of every row of the element forms: the row's samples at
// the element's own depth, in file order, byte-reversed as they are read
// when swapBytes is set. n is the samples to read; the row holds every byte
// they touch. The source is not changed.
void UnpackCodes(const ElementFormat& format, bool swapBytes, const uint8_t* source, std::size_t n, uint16_t* codes);
void UnpackFloats(bool swapBytes, const uint8_t* source, std::size_t n, float* samples);
