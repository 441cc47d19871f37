#pragma once
#include "orvcore/threads/AsyncExecutor.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <cstdint>
#include <vector>

// The transfer table of one frame request: floats for PIXFMT_BGRA32F, bytes
// for PIXFMT_BGRA8U, one entry for every code of the clip's bit depth.
struct FrameTable {
    std::vector<float> floats;
    std::vector<uint8_t> bytes;

    const float* FloatData() const { return floats.empty() ? nullptr : floats.data(); }
    const uint8_t* ByteData() const { return bytes.empty() ? nullptr : bytes.data(); }
};

// Builds the table for a layout that looks values up. A 16-bit table (65,536
// powf evaluations or more) is built in pieces on the executor and this
// thread together; every piece is done when this returns.
void BuildFrameTable(FrameTable& table, const ImporterDPXPrefsRec& prefs, int32_t bitDepth, uint32_t layout,
                     orvcore::threads::AsyncExecutor& executor);
