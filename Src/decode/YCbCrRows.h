#pragma once
#include "decode/YCbCrToRGB.h"

#include <cstddef>
#include <cstdint>

// YCbCr samples as unpacked (file order, the element's depth) to R, G, B
// codes of that depth, one array each: every code as the converter's
// Chroma, levels and Code give it, a vector of pixels at a time.
void YCbCr444ToCodes(const YCbCrToRGB& ycc, const uint16_t* samples, std::size_t width, uint16_t* r, uint16_t* g,
                     uint16_t* b);
// 4:2:2 rows of (width + 1) / 2 pairs: the even pixel takes its pair's
// chroma, the odd one the mean of its pair's and the next (the last pair's
// own at the row's end). offsets: scratch of 3 * (pairs + 1) floats; r, g
// and b hold 2 * pairs codes.
void YCbCr422ToCodes(const YCbCrToRGB& ycc, const uint16_t* samples, std::size_t width, float* offsets, uint16_t* r,
                     uint16_t* g, uint16_t* b);
