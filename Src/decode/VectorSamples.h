#pragma once
#include <cstddef>
#include <cstdint>

// 12-bit packed samples, eight to three 32-bit words, a vector at a time:
// whole groups from the row's start while a ninth sample follows (its word
// is read with the group). Answers the samples written (a multiple of
// eight); the caller unpacks the rest.
std::size_t UnpackPacked12Vectors(const uint8_t* source, std::size_t n, bool swapBytes, uint16_t* codes);

// Float samples' words in machine order, whole vectors from the row's
// start: answers the samples written.
std::size_t UnpackFloatsVectors(const uint8_t* source, std::size_t n, bool swapBytes, float* samples);
