#pragma once
#include <cstdint>

namespace hostlib::simdrows {

// Vector kernels for the layouts frames most often come in: the pixels of a
// row to R, G, B (and A with four channels, opaque for rgb10) 16-bit
// samples (or 8-bit ones), rounded as the
// scalar path rounds. They do whole vectors of
// pixels and answer how many; the rest (all, in a build without Highway)
// is the caller's.
int32_t Rgb10To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out);
int32_t Bgra15To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out);
int32_t Bgra8To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out);
int32_t Float32To16(const uint8_t* row, int32_t width, int channels, bool bigEndian, uint8_t* out);
int32_t Bgra8To8(const uint8_t* row, int32_t width, int channels, uint8_t* out);
int32_t Float32To8(const uint8_t* row, int32_t width, int channels, uint8_t* out);
int32_t Rgb10To8(const uint8_t* row, int32_t width, int channels, uint8_t* out);
int32_t Bgra15To8(const uint8_t* row, int32_t width, int channels, uint8_t* out);

// Float R, G, B (and A with four channels) planes, native floats, from the
// float, rgb10 or 15-bit layouts, as the scalar path computes them; pixels
// done as above.
constexpr int kPlanesFloat = 0, kPlanes10 = 1, kPlanes15 = 2;
int32_t PlanesFrom(const uint8_t* row, int32_t width, int layout, int channels, float* const planes[4]);

} // namespace hostlib::simdrows
