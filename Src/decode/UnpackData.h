#pragma once
#include "decode/BandDescription.h"
#include "orvcore/threads/Gate.h"
#include "orvcore/threads/RecursiveMutex.h"
#include "orvcore/utility/RecycledMemory.h"
#include "orvcore/utility/SmallBlockAllocator.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

// One band of file rows on its way into a frame: its read buffer and where
// its rows are; the rest is the frame's, shared by all its bands.
struct UnpackSlice {
    orvcore::utility::RecycledMemoryPtr buffer;
    uint32_t bufferOffset = 0;  // the band's first row inside the buffer
    int32_t rowCount = 0;
    int32_t firstRow = 0;
    const BandDescription* frame = nullptr;
};

// The per-instance band queue. The gate is open exactly when no posted band
// is waiting or in work; mutex guards everything else.
struct UnpackData {
    orvcore::threads::Gate gate{false};
    orvcore::threads::RecursiveMutex mutex;
    int32_t postedTasks = 0;
    int32_t activeWorkers = 0;
    std::vector<UnpackSlice, orvcore::utility::SmallBlockStdAllocator<UnpackSlice>> slices;
};

using UnpackDataPtr = boost::shared_ptr<UnpackData>;
