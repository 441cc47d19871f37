#pragma once
#include "decode/BandDescription.h"

#include <cstdint>
#include <memory>

// Converts rowCount file rows, the first of them file row firstRow at source
// (writable: filled 10-bit words are byte-reversed in place), into the frame
// the description gives. File row r lands at frame row height - 1 - r in the
// bottom-up BGRA layouts and at row r in PIXFMT_RGB10. Offsets are
// pointer-sized, so frames past 2 GiB work.
//
// Each row goes through the description's kernel, the one the frame's plan
// chose (ChooseRowKernel). Rows outside the frame, a missing table, and the
// kernel None leave the frame as it was.
// alphaSource, when the description has an alpha element, is the band's rows
// of it, read beside the picture's.
void ConvertBand(const BandDescription& frame, uint8_t* source, int32_t firstRow, int32_t rowCount,
                 const uint8_t* alphaSource = nullptr);

// The band's row converter, made once and fed the band's rows piece by
// piece, so a band is read in cache-sized pieces whatever its kernel while
// the converter's scratch rows are set up once. Convert takes what
// ConvertBand takes.
class BandRows {
public:
    explicit BandRows(const BandDescription& frame);
    ~BandRows();
    BandRows(const BandRows&) = delete;
    BandRows& operator=(const BandRows&) = delete;

    void Convert(uint8_t* source, int32_t firstRow, int32_t rowCount, const uint8_t* alphaSource = nullptr);

private:
    struct Rows;
    const BandDescription& frame_;
    std::unique_ptr<Rows> rows_;
};
