#pragma once
#include <cstdint>
#include <vector>

namespace hostlib::importer {

// Rows of the ramp clip are this many pixels.
inline constexpr uint32_t kRampWidth = 256;
// Rows of a ramp of entries codes: at least one.
uint32_t RampHeight(uint32_t entries);

// A big-endian RGB DPX whose pixel i holds code i in every channel: 8-bit
// samples, 10-bit samples filled into words (method A), 12-bit samples in
// 16-bit words (method A: the low 4 bits padding), or 16-bit samples. Rows
// of kRampWidth pixels end on word boundaries in every one. entries is
// 2^bitDepth; bitDepth one of 8, 10, 12 and 16.
std::vector<uint8_t> RampClip(int bitDepth, uint32_t entries);

} // namespace hostlib::importer
