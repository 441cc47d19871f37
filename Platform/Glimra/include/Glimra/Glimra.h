#pragma once
#include <cstddef>
#include <cstdint>

// Plain copy of one row.
void GLM_CopyMemory(void* destination, const void* source, std::size_t bytes);

// Rescales rows of four-channel 16-bit pixels in place from the full 16-bit
// range onto the host's 15-bit range, 0..65535 onto 0..32768 rounded to
// nearest. rowBytes 0 means rows follow each other without gaps. With
// swapBytes each value is byte-reversed before it is rescaled.
void GLM_Scale16uBufferTo15uSIMD(void* buffer, int32_t rowBytes, int32_t pixelsPerRow, int32_t rows,
                                 bool swapBytes);
