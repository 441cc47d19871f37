#pragma once
#include "decode/UnpackData.h"
#include "orvcore/threads/AsyncExecutor.h"

// Queues one band on an instance's queue and, while fewer than `workers`
// tasks are posted, posts a worker for it. Requests on one instance may post
// at once.
void PostSlice(const UnpackDataPtr& data, orvcore::threads::AsyncExecutor& executor, const UnpackSlice& slice,
               int workers);

// Reads (where the band says so) and converts bands until the queue is
// empty; the last worker holding bands opens the gate. Runs as an executor
// task and on the requesting thread.
void UnpackWorker(const UnpackDataPtr& data);

// Start of a frame request: no posted task is outstanding yet.
void ResetPostedTasks(UnpackData& data);
