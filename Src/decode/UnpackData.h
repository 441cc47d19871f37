#pragma once
#include "decode/BandDescription.h"
#include "orvcore/threads/Gate.h"
#include "orvcore/threads/RecursiveMutex.h"
#include "orvcore/utility/RecycledMemory.h"
#include "orvcore/utility/SmallBlockAllocator.h"

#include "decode/FramePlan.h"

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace ZRT { class File; }

// Where the bands of one frame request are read from, and the request's
// answer: the first band that cannot be read fails it, and the bands not
// yet read are then dropped. An exception on a worker (no memory for a
// band) is kept for the requesting thread to rethrow.
struct BandSource {
    BandSource(const ZRT::File& f, const FramePlan& p) : file(f), plan(p) {}
    const ZRT::File& file;
    const FramePlan& plan;
    const FramePlan* alphaPlan = nullptr;  // the alpha element's rows, read beside each band
    std::atomic<int32_t> result{0};
    std::mutex errorMutex;
    std::exception_ptr error;
};

// One band of file rows on its way into a frame: its read buffer, or where
// the worker that converts it reads it from, and where its rows are; the
// rest is the frame's, shared by all its bands.
struct UnpackSlice {
    orvcore::utility::RecycledMemoryPtr buffer;
    uint32_t bufferOffset = 0;  // the band's first row inside the buffer
    int32_t rowCount = 0;
    int32_t firstRow = 0;
    const BandDescription* frame = nullptr;
    BandSource* source = nullptr;  // set: the band's rows are read from the file first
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
