#include "decode/UnpackQueue.h"

#include "decode/ConvertBand.h"
#include "host/ImporterDPX.h"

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

void PostSlice(ImporterDPX& instance, const UnpackSlice& slice) {
    UnpackData& data = *instance.unpackData;
    bool post = false;
    {
        std::lock_guard lock(data.mutex);
        // Append and close in one critical section, so a worker that finds
        // the queue empty cannot open the gate in between.
        data.slices.push_back(slice);
        data.gate.Close();
        const int limit = instance.executor->GetConcurrency();
        if (data.postedTasks < limit) {
            ++data.postedTasks;
            post = true;
        }
    }
    if (post) instance.executor->Post(boost::bind(&UnpackTask, instance.unpackData), 0);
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
        ConvertBand(static_cast<uint8_t*>(s.buffer->GetData()) + s.bufferOffset, s.destination, s.destRowBytes,
                    s.width, s.height, s.swapBytes, s.sourceRowBytes, s.rowCount, s.firstRow, s.bitDepth, s.packed,
                    s.methodB, s.pixelFormat, s.floatTable, s.byteTable);
        s.buffer.reset();
        lock.lock();
    }
    if (countsAsRun) --data.postedTasks;
    if (took && --data.activeWorkers == 0) data.gate.Open();
}

} // namespace

void UnpackWorker(UnpackDataPtr& data) { DrainQueue(*data, true); }

void ConvertWaitingBands(UnpackDataPtr& data) { DrainQueue(*data, false); }
