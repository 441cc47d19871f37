#pragma once
#include <cstdint>

namespace hostlib::simdrows {

// Vector kernels for the layouts frames most often come in: the pixels of a
// row to R, G, B (and A with four channels, opaque for rgb10) 16-bit
// samples (8-bit ones from the 8-bit and float layouts), rounded as the
// scalar path rounds. They do whole vectors of
// pixels and answer how many; the rest (all, in a build without Highway)
// is the caller's.
int32_t Rgb10To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out);
int32_t Bgra15To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out);
int32_t Bgra8To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out);
int32_t Float32To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out);
int32_t Bgra8To8(const uint8_t* row, int32_t width, int channels, uint8_t* out);
int32_t Float32To8(const uint8_t* row, int32_t width, int channels, uint8_t* out);

} // namespace hostlib::simdrows
