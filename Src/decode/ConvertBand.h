#pragma once
#include <cstdint>

// Converts one band of file rows into the frame. source is the band's first
// file row (writable: filled 10-bit words are byte-reversed in place);
// destination is the frame's pixel address, not the band's. methodB: filled
// 10-bit words with the codes two bits lower (DPX packing 2). File row r lands
// at frame row height - 1 - r in the bottom-up BGRA layouts and at row r in
// PIXFMT_RGB10. Offsets are pointer-sized, so frames past 2 GiB work.
//
// Rows outside the frame, a missing table, a bit depth other than 10 or 16
// for a table layout, and a pass-through layout for data it cannot hold
// (PIXFMT_RGB10 needs 10-bit filled, PIXFMT_BGRA15U 16-bit) leave the frame
// as it was.
void ConvertBand(uint8_t* source, char* destination, int32_t destRowBytes, int32_t width, int32_t height,
                 bool swapBytes, int32_t sourceRowBytes, int32_t rowCount, int32_t firstRow, int32_t bitDepth,
                 bool packed, bool methodB, uint32_t pixelFormat, const float* floatTable,
                 const uint8_t* byteTable);
