#pragma once
#include "decode/FramePlan.h"
#include "orvcore/utility/RecycledMemory.h"

#include <cstdint>

namespace ZRT { class File; }

// One band of file rows read into a recycled buffer, in whole read units.
struct BandRead {
    orvcore::utility::RecycledMemoryPtr buffer;
    uint32_t offset = 0;     // the band's first row inside the buffer
    bool truncated = false;  // the file ends before the band's last pixel byte
};

// Reads the band whose first row starts at file position `position` with a
// positional read, so bands of one file may be read on many threads at once:
// a full band of plan.bandRows rows is asked for (without the last row's
// padding, and never past plan.readEnd), of which `rows` must be there. What
// the file lacks reads as zero, never as what the recycled buffer held.
// Answers RES_OK or RES_READ_FAILED when reading fails.
int32_t ReadBand(const ZRT::File& file, const FramePlan& plan, uint64_t position, uint32_t rows, BandRead& band);
