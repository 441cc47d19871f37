#pragma once
#include "decode/UnpackData.h"
#include "orvcore/threads/AsyncExecutor.h"

// An instance's executor and the queue its bands wait in. The queue goes
// first and the executor last: releasing the executor waits for its queued
// tasks, so no task runs plug-in code once this is destroyed.
struct FrameWorkers {
    FrameWorkers();
    ~FrameWorkers();
    FrameWorkers(const FrameWorkers&) = delete;
    FrameWorkers& operator=(const FrameWorkers&) = delete;

    orvcore::threads::AsyncExecutorPtr executor;
    UnpackDataPtr unpackData;
};
