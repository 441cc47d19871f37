#pragma once
#include "formats/PixelForms.h"

#include <cstdint>
#include <optional>

// Packed: samples one after the other in a bit string of 32-bit words, the
// first in the low bits. FilledA / FilledB: 10-bit samples three to a 32-bit
// word, 12-bit ones one to a 16-bit word, the padding below (A) or above (B).
enum class SamplePacking : uint8_t { Packed, FilledA, FilledB };

// How one image element lays out its samples, as clip description settles
// it from the header, so the decoder reads facts rather than header bytes.
struct ElementFormat {
    SampleKind kind = SampleKind::RGB;
    int32_t bits = 0;  // 8, 10, 12, 16, or 32 for IEEE float
    SamplePacking packing = SamplePacking::FilledA;
    bool rec601 = false;         // YCbCr by the Rec. 601 matrix, else Rec. 709
    uint32_t dataOffset = 0;     // file position of the element's first pixel byte
    uint32_t rowPadding = 0;     // end-of-line padding, 0 when undefined
    // Cineon samples but 16-bit ones sit in 32-bit words, left-justified,
    // as many whole samples to a word as fit.
    bool cineonWords = false;
    // Rows start on a 32-bit word. Writers differ for samples of whole
    // bytes (8-, 16-bit and filled 12-bit): some run such rows on without
    // a gap, and the file's size tells which.
    bool wordRows = true;

    bool IsFloat() const { return bits == 32; }
    bool HasAlpha() const { return FormOfKind(kind).alpha; }
    bool IsYCbCr() const { return FormOfKind(kind).yCbCr; }
};

// Where an element's rows lie in the file, settled at clip description so
// a frame request reads them instead of the header.
struct ElementRows {
    uint32_t offset = 0;      // file position of the first pixel byte
    uint32_t rowBytes = 0;    // row distance, end-of-line padding included
    uint32_t pixelBytes = 0;  // the row without its end-of-line padding
};

// The rows of the element, rowBytes apart.
ElementRows RowsOf(const ElementFormat& format, uint32_t rowBytes);

// The first byte past height rows (the last needs no padding); height > 0.
uint64_t RowsEnd(const ElementRows& rows, int64_t height);

// Samples in one row of width pixels (4:2:2 rows hold whole pixel pairs).
uint64_t SamplesPerRow(SampleKind kind, int64_t width);

// Bytes of one file row of the element, end-of-line padding included: rows
// start on a 32-bit word unless wordRows says they run on; empty when it is
// not 1 .. 2^31-1.
std::optional<uint32_t> ElementRowBytes(const ElementFormat& format, int64_t width);

// Bytes of one file row as the first kernels read it: whole bytes a pixel,
// or 30 bits a pixel of packed 10-bit data, with no rounding up to a word
// (an odd-width 16-bit Cineon row does not end on one), end-of-line padding
// included; empty when it is not 1 .. 2^31-1.
std::optional<uint32_t> FirstKernelRowBytes(const ElementFormat& format, int64_t width);

// Settles wordRows for a picture of width x height whose file is fileSize
// bytes (negative: unknown): rows of whole-byte samples run on without a gap
// when the file is too short for word-aligned rows but holds gapless ones.
void SettleWordRows(ElementFormat& format, int64_t width, int64_t height, int64_t fileSize);
