#pragma once
#include <cstdint>

// Row kernels: one file row in, one frame row out. Rows need no alignment.
// Tables hold every code of the bit depth (1024 or 65536 entries); alpha is
// the entry at the highest code; the 10-bit byte kernels take the byte table
// as ByteLanes10. Nothing here allocates, locks or fails.

// Where a filled 10-bit word keeps its codes once in machine order. Method A
// (every DPX packing but 0 and 2, and Cineon): R bits 22-31, G 12-21, B 2-11.
// Method B (DPX packing 2): the padding on top, R 20-29, G 10-19, B 0-9.
enum class Filled10Method : uint8_t { A, B };

// A 10-bit byte table spread into one 32-bit word per channel, each entry
// already at its byte of a BGRA8 pixel (alpha folded into the red word), so a
// pixel is three loads and two ORs. Built with the table; 13 KiB.
struct ByteLanes10 {
    uint32_t blue[1024];
    uint32_t green[1024];
    uint32_t redAlpha[1024];
    uint8_t bytes[1024];  // the table itself, for the vector kernel
};

void PrepareByteLanes(const uint8_t* table, ByteLanes10& lanes);

// 10-bit filled words, one a pixel, byte-reversed as they are read when
// swapBytes is set; the source is not changed.
void UnpackFilled10To8u(const uint8_t* source, int32_t width, bool swapBytes, const ByteLanes10& lanes,
                        uint8_t* destination, Filled10Method method = Filled10Method::A);
void UnpackFilled10To32f(const uint8_t* source, int32_t width, bool swapBytes, const float* table,
                         uint8_t* destination, Filled10Method method = Filled10Method::A);

// 10-bit packed: 16 pixels in 15 words, R in the low bits of each 30-bit
// field. Only whole 16-pixel groups are written; the source is not changed.
void UnpackPacked10To8u(const uint8_t* source, int32_t width, bool swapBytes, const ByteLanes10& lanes,
                        uint8_t* destination);
void UnpackPacked10To32f(const uint8_t* source, int32_t width, bool swapBytes, const float* table,
                         uint8_t* destination);

// 16-bit R, G, B samples, 6 bytes a pixel.
void Unpack16uTo8u(const uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                   uint8_t* destination);
void Unpack16uTo32f(const uint8_t* source, int32_t width, bool swapBytes, const float* table,
                    uint8_t* destination);
// 12-bit R, G, B samples one to a 16-bit unit, 6 bytes a pixel: in its top
// bits (method A) or its low ones (method B).
void Unpack12uTo8u(const uint8_t* source, int32_t width, bool swapBytes, bool methodB, const uint8_t* table,
                   uint8_t* destination);
void Unpack12uTo32f(const uint8_t* source, int32_t width, bool swapBytes, bool methodB, const float* table,
                    uint8_t* destination);
// Samples rescaled to the host's 15-bit range, alpha full scale.
void Unpack16uTo15u(const uint8_t* source, int32_t width, bool swapBytes, uint8_t* destination);

// 10-bit filled words handed through, in machine byte order and in the
// PIXFMT_RGB10 places: method-B words move up two bits, low bits 0.
void CopyFilled10Words(const uint8_t* source, int32_t width, bool swapBytes, uint8_t* destination,
                       Filled10Method method = Filled10Method::A);
