#pragma once
#include "orvcore/threads/Gate.h"
#include "orvcore/threads/RecursiveMutex.h"
#include "orvcore/utility/RecycledMemory.h"
#include "orvcore/utility/SmallBlockAllocator.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

// One band of file rows on its way into a frame.
struct UnpackSlice {
    orvcore::utility::RecycledMemoryPtr buffer;
    uint32_t bufferOffset = 0;
    char* destination = nullptr;  // the frame's pixel address, not the band's
    int32_t destRowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool swapBytes = false;
    int32_t sourceRowBytes = 0;
    int32_t rowCount = 0;
    int32_t firstRow = 0;
    int32_t bitDepth = 0;
    bool packed = false;
    bool methodB = false;
    uint32_t pixelFormat = 0;
    const float* floatTable = nullptr;
    const uint8_t* byteTable = nullptr;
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
