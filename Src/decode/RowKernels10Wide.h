#pragma once
#include <cstdint>

// The filled 10-bit byte kernel on CPUs with 512-bit byte permutes: whole
// 64-pixel runs from the row's start, as UnpackFilled10To8u writes them,
// from the 1024-byte table itself. Answers the pixels written (0 where the
// CPU lacks the instructions); the caller writes the rest.
bool HasWideFilled10();
int32_t WideFilled10To8u(const uint8_t* source, int32_t width, bool swapBytes, bool methodB, const uint8_t* table,
                         uint8_t* destination);
