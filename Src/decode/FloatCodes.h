#pragma once
#include <cstddef>
#include <cstdint>

// Float samples to 16-bit codes, a vector at a time: NaN and below 0 give 0,
// 1 and above 65535, the rest v * 65535 + 0.5 truncated, in that order and
// single precision, as the generic rows' own scalar conversion does.
void FloatsToCodes16(const float* samples, std::size_t count, uint16_t* codes);
