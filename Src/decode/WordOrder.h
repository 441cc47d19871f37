#pragma once
#include <cstddef>
#include <cstdint>

// Byte reversal of runs of 32-bit words at any alignment, vectorised for the
// CPU it runs on.
void CopyReversedWordBytes(const uint8_t* source, std::size_t count, uint8_t* destination);
// Copies words, byte-reversed first when reverseBytes is set, each moved up
// two bits with the low two bits 0.
void CopyWordsUpTwoBits(const uint8_t* source, std::size_t count, bool reverseBytes, uint8_t* destination);
