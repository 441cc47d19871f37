#pragma once
#include "decode/RowKernels.h"

#include <cstdint>

// Plain versions of what the plug-in runs, for tests and benchmarks to hold
// the product's kernels and tables against: straight loops over the byte
// table, and whole-table builds.
namespace reference {

// UnpackFilled10To8u and UnpackPacked10To8u on the byte table itself.
void UnpackFilled10To8u(uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                        uint8_t* destination, Filled10Method method = Filled10Method::A);
void UnpackPacked10To8u(const uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                        uint8_t* destination);

// The whole table [0, entries) in one call.
void BuildByteTransferTable(uint8_t* table, uint32_t entries, int32_t lo, float B, int32_t hi, float W,
                            uint32_t maxCode, float gamma, int32_t rolloff, bool log);
void BuildFloatTransferTable(float* table, uint32_t entries, int32_t lo, float B, int32_t hi, float W,
                             uint32_t maxCode, float gamma, int32_t rolloff, bool log);

} // namespace reference
