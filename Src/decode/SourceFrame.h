#pragma once
#include "decode/UnpackData.h"
#include "formats/ClipFacts.h"
#include "orvcore/threads/AsyncExecutor.h"

#include <cstdint>

namespace ZRT { class File; }

// What a frame request uses of the instance it runs on.
struct FrameSource {
    const ClipFacts& clip;
    const void* creatorSuite;  // "Corvane Nimbra Creator 2 Suite", version 3
    const void* frameSuite;    // "Corvane Nimbra Suite", version 1
    uint32_t diskBufferSize;
    orvcore::threads::AsyncExecutor& executor;
    const UnpackDataPtr& unpackData;
    int32_t& sourceRowBytes;  // set to the file row distance by each request
};

// Selector 47: makes the host frame in the layout the request's frame
// description asks for, takes the transfer table from the process's cache,
// posts its bands, reads and converts each on the executor or this thread,
// whichever takes it, and hands the frame over through the request.
int32_t GetSourceFrame(const FrameSource& source, ZRT::File* file, void* request);
