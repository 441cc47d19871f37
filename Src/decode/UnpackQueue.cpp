#include "decode/UnpackQueue.h"

#include "decode/ConvertBand.h"

#include <boost/bind/bind.hpp>
#include <mutex>

namespace {

// The task body: it owns its reference to the queue until it has run.
void UnpackTask(UnpackDataPtr data) { UnpackWorker(data); }

} // namespace

void ResetPostedTasks(UnpackData& data) {
    std::lock_guard lock(data.mutex);
    data.postedTasks = 0;
}

void PostSlice(const UnpackDataPtr& data, orvcore::threads::AsyncExecutor& executor, const UnpackSlice& slice) {
    bool post = false;
    {
        std::lock_guard lock(data->mutex);
        // Append and close in one critical section, so a worker that finds
        // the queue empty cannot open the gate in between.
        data->slices.push_back(slice);
        data->gate.Close();
        const int limit = executor.GetConcurrency();
        if (data->postedTasks < limit) {
            ++data->postedTasks;
            post = true;
        }
    }
    if (post) executor.Post(boost::bind(&UnpackTask, data), 0);
}

namespace {

void DrainQueue(UnpackData& data, bool countsAsRun) {
    std::unique_lock lock(data.mutex);
    bool took = false;
    while (!data.slices.empty()) {
        if (!took) {
            ++data.activeWorkers;
            took = true;
        }
        // Newest band first: it is the one most likely still in cache.
        UnpackSlice s = std::move(data.slices.back());
        data.slices.pop_back();
        lock.unlock();
        ConvertBand(*s.frame, static_cast<uint8_t*>(s.buffer->GetData()) + s.bufferOffset, s.firstRow, s.rowCount);
        s.buffer.reset();
        lock.lock();
    }
    if (countsAsRun) --data.postedTasks;
    if (took && --data.activeWorkers == 0) data.gate.Open();
}

} // namespace

void UnpackWorker(const UnpackDataPtr& data) { DrainQueue(*data, true); }

void ConvertWaitingBands(const UnpackDataPtr& data) { DrainQueue(*data, false); }
