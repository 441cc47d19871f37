#pragma once
#include "decode/BandDescription.h"
#include "decode/FramePlan.h"
#include "orvcore/utility/RecycledMemory.h"

#include <cstdint>

namespace ZRT { class File; }

// One run of file rows read into a recycled buffer, in whole read units.
struct BandRead {
    orvcore::utility::RecycledMemoryPtr buffer;
    uint32_t offset = 0;     // the first row inside the buffer
    bool truncated = false;  // the file ends before the last pixel byte
};

// Reads `rows` file rows whose first row starts at file position `position`
// with a positional read, so runs of one file may be read on many threads at
// once: whole read units from the one holding the first row to the one
// holding the last row's last pixel byte (its padding is not asked for), and
// never past plan.readEnd. A buffer already large enough is reused. What the file lacks reads as zero, never as what
// the recycled buffer held. Answers RES_OK or RES_READ_FAILED when reading
// fails.
int32_t ReadRows(const ZRT::File& file, const FramePlan& plan, uint64_t position, uint32_t rows, BandRead& band);

// Reads and converts the band of `rows` rows from file row `firstRow` in
// pieces small enough to stay in the core's cache between the read and the
// conversion, one buffer for all of them; where alphaPlan is given, the same
// rows of the alpha element are read beside each piece. RES_READ_FAILED when
// a read fails or the file has become shorter than the band; the rows read
// before stay converted.
int32_t ReadAndConvertBand(const ZRT::File& file, const FramePlan& plan, const FramePlan* alphaPlan,
                           const BandDescription& frame, uint32_t firstRow, uint32_t rows);

// Rows of one read piece of a band of the plan.
uint32_t PieceRows(const FramePlan& plan);
