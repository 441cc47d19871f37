#pragma once
#include <cstdint>
#include <optional>

namespace hostlib::importer {

// How one element lays its samples out in the file, as the importer reads it.
struct ElementLayout {
    int bits = 0;
    int packing = 1;           // 0 packed, 2 filled method B, else filled method A
    bool cineonWords = false;  // Cineon 8-, 10- and 12-bit: left-justified in 32-bit words
    int descriptor = 0;
    uint64_t dataOffset = 0;
    uint64_t padding = 0;
    // Rows start on a 32-bit word; some writers run rows of whole-byte
    // samples (8-, 16-bit, filled 12-bit) on without a gap.
    bool wordRows = true;
};

bool Packed(const ElementLayout& e);
bool WholeByteSamples(const ElementLayout& e);

// Bytes of one file row of width pixels, end-of-line padding included;
// nullopt when the importer cannot size it (no samples, or more than
// 2^31 - 1 bytes).
std::optional<uint64_t> RowBytes(const ElementLayout& e, uint64_t width);

// Rows of whole-byte samples run on without a gap when the file is too short
// for word-aligned rows but holds gapless ones (the last row needs no padding).
bool WordRows(const ElementLayout& e, uint64_t width, uint64_t height, uint64_t fileSize);

// The first byte past the element's height rows of rowBytes (the last
// without its padding); the largest value when it does not fit 64 bits.
uint64_t RowsEnd(const ElementLayout& e, uint64_t rowBytes, uint64_t height);

} // namespace hostlib::importer
