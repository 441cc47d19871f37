#pragma once
#include <cstdint>

// The 10-bit byte kernels on CPUs with 512-bit byte permutes: whole 64-pixel
// runs from the row's start, as UnpackFilled10To8u and UnpackPacked10To8u
// write them, from the 1024-byte table itself. Answer the pixels written (a
// packed row keeps at least its last group for the caller); call them only
// where HasWide10Kernels() holds. The caller writes the rest.
bool HasWide10Kernels();
int32_t WideFilled10To8u(const uint8_t* source, int32_t width, bool swapBytes, bool methodB, const uint8_t* table,
                         uint8_t* destination);
int32_t WidePacked10To8u(const uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                         uint8_t* destination);
// 8-bit R, G, B samples through a 256-byte table, alpha its last entry.
int32_t WideRgb8To8u(const uint8_t* source, int32_t width, const uint8_t* table, uint8_t* destination);
