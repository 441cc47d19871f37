#pragma once
#include "decode/RowKernel.h"
#include "formats/ClipFacts.h"

#include <cstdint>

// The checks and geometry of one frame request, settled before any frame
// exists: what the clip and the wanted layout allow, and how the file's rows
// are read in bands.
struct FramePlan {
    uint32_t layout = 0;
    int bytesPerPixel = 0;
    uint32_t rowBytes = 0;         // file row distance, end-of-line padding included
    uint32_t pixelBytesOfRow = 0;  // the row without its end-of-line padding
    uint64_t imageStart = 0;       // file position of the first pixel byte
    uint32_t bandRows = 0;         // rows of a full band
    uint64_t readUnit = 0;         // reads start and end on multiples of it
    uint64_t imageEnd = 0;         // past the last row's pixel bytes (its padding need not be there)
    uint64_t readEnd = 0;          // no read goes past it: the file's size rounded up to readUnit
    RowKernel kernel = RowKernel::None;  // the frame's one row converter
};

// The rows of the clip's alpha element, read band by band beside the
// picture's: the plan with the element's row size and place. False when the
// clip has none.
bool PlanAlphaRows(const ClipFacts& clip, const FramePlan& picture, FramePlan& alpha);

// RES_OK and the plan, or the answer the request fails with: the clip's
// format answer, RES_BUFFER_FAILED for a layout code of none of the four or
// incomplete frame suites, RES_UNSUPPORTED for a layout no row kernel fills
// from the data (a pass-through layout they do not fit), RES_UNSUPPORTED_IMAGE for rows that cannot be sized, or
// RES_READ_FAILED when the image would end past 4 GiB. diskBufferSize 0
// reads in 4096-byte units.
int32_t PlanFrame(const ClipFacts& clip, uint32_t layout, bool suitesComplete, uint32_t diskBufferSize,
                  FramePlan& plan);

// Settles the plan against the file it reads: RES_READ_FAILED when the size
// is unknown (negative) or the pixel data would end past the end of the file,
// so nothing is made for data that is not there.
int32_t FitPlanToFile(FramePlan& plan, int64_t fileSize);
