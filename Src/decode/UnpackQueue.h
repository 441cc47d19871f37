#pragma once
#include "decode/UnpackData.h"

class ImporterDPX;

// Queues one band on the instance's queue and, while the executor may take
// another task, posts a worker for it. Called under the frame-request lock.
void PostSlice(ImporterDPX& instance, const UnpackSlice& slice);

// Converts bands until the queue is empty; the last worker holding bands
// opens the gate. Runs as an executor task and on the requesting thread.
void UnpackWorker(UnpackDataPtr& data);

// Converts the bands waiting now on the calling thread, like UnpackWorker,
// but without counting as a worker run (postedTasks stays as it is). For a
// request whose executor runs no tasks, right after each band.
void ConvertWaitingBands(UnpackDataPtr& data);

// Start of a frame request: no posted task is outstanding yet.
void ResetPostedTasks(UnpackData& data);
