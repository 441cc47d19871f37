#pragma once
#include <cstdint>

namespace pyhost::simd {

// B, G, R, A pixels of a row as R, G, B (A) (channels 3 or 4), bit for bit,
// in whole vectors: the pixels done, the rest left to the caller. The float
// form also says, in ends, whether a sample of theirs is an end of the
// float range. Without Highway they do none.
int32_t ReorderFloatRow(const uint32_t* row, int32_t width, int channels, uint32_t* out, bool& ends);
int32_t ReorderByteRow(const uint8_t* row, int32_t width, int channels, uint8_t* out);

} // namespace pyhost::simd
