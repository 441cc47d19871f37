/*
 * Turns rows of 10-bit codes into 8-bit pixels by looking each code up in a byte table, one pixel
 * at a time. Both unpackers cut three codes out of 32-bit words, after an optional byte swap, and
 * hand them to StorePixel, which fixes the channel order. The two table builders only forward to
 * global functions of the same name.
 */
#include "ReferenceKernels.h"

#include "logconv/TransferTables.h"
#include "orvendian/ByteOrder.h"

#include <cstddef>

namespace reference {
namespace {

constexpr uint32_t kMask = 0x3FF;

// Writes blue, green, red, then alpha. Alpha is the entry for the largest code, not a fixed 255,
// so the table needs at least 1024 entries.
void StorePixel(uint8_t* destination, const uint8_t* table, uint32_t r, uint32_t g, uint32_t b) {
    destination[0] = table[b];
    destination[1] = table[g];
    destination[2] = table[r];
    destination[3] = table[1023];
}

} // namespace

void UnpackFilled10To8u(uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                        uint8_t* destination, Filled10Method method) {
    // Method B keeps its codes in the low 30 bits; otherwise the two lowest bits are skipped, so
    // red starts at bit 22 instead of 20.
    const int low = method == Filled10Method::B ? 0 : 2;
    for (int32_t i = 0; i < width; ++i) {
        uint8_t* word = source + std::size_t(i) * 4;
        uint32_t w = orvendian::LoadNative32(word);
        if (swapBytes) {
            w = orvendian::Reverse32(w);
            // The swapped word goes back into the source, so a second swapping pass over the same
            // row would undo the first.
            orvendian::StoreNative32(word, w);
        }
        StorePixel(destination + std::size_t(i) * 4, table, (w >> (low + 20)) & kMask, (w >> (low + 10)) & kMask,
                   (w >> low) & kMask);
    }
}

void UnpackPacked10To8u(const uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                        uint8_t* destination) {
    // 16 pixels of 30 bits fill exactly 15 words. Pixels beyond the last whole group are not
    // written.
    for (int32_t group = 0; group < width / 16; ++group) {
        uint32_t words[15];
        for (int j = 0; j < 15; ++j) {
            const uint8_t* at = source + std::size_t(group) * 60 + std::size_t(j) * 4;
            words[j] = swapBytes ? orvendian::Reverse32(orvendian::LoadNative32(at)) : orvendian::LoadNative32(at);
        }
        for (int k = 0; k < 16; ++k) {
            // Pixel 1 starts at bit 30: two bits from word 0, the rest from word 1. Red is lowest
            // here, whereas in filled words it is highest.
            const int bit = 30 * k;
            uint64_t window = words[bit / 32];
            // Pixel 15 starts at bit 2 of word 14 and ends with it, so no word 15 is needed.
            if (bit / 32 + 1 < 15) window |= uint64_t{words[bit / 32 + 1]} << 32;
            const uint64_t v = window >> (bit % 32);
            StorePixel(destination + (std::size_t(group) * 16 + std::size_t(k)) * 4, table, uint32_t(v) & kMask,
                       uint32_t(v >> 10) & kMask, uint32_t(v >> 20) & kMask);
        }
    }
}

// The leading :: is needed to reach the global builder, since a plain call would find this
// function's own name first.
void BuildByteTransferTable(uint8_t* table, uint32_t entries, int32_t lo, float B, int32_t hi, float W,
                            uint32_t maxCode, float gamma, int32_t rolloff, bool log) {
    ::BuildByteTransferTable(table, entries, 0, entries, lo, B, hi, W, maxCode, gamma, rolloff, log);
}

void BuildFloatTransferTable(float* table, uint32_t entries, int32_t lo, float B, int32_t hi, float W,
                             uint32_t maxCode, float gamma, int32_t rolloff, bool log) {
    ::BuildFloatTransferTable(table, entries, 0, entries, lo, B, hi, W, maxCode, gamma, rolloff, log);
}

} // namespace reference
