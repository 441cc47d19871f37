#include "decode/UnpackQueue.h"

#include "decode/BandReader.h"
#include "decode/ConvertBand.h"
#include "protocol/ResultCodes.h"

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

void PostSlice(const UnpackDataPtr& data, orvcore::threads::AsyncExecutor& executor, const UnpackSlice& slice,
               int workers) {
    bool post = false;
    {
        std::lock_guard lock(data->mutex);
        // Append and close in one critical section, so a worker that finds
        // the queue empty cannot open the gate in between.
        data->slices.push_back(slice);
        data->gate.Close();
        if (data->postedTasks < workers) {
            ++data->postedTasks;
            post = true;
        }
    }
    if (post) executor.Post(boost::bind(&UnpackTask, data), 0);
}

namespace {

void ReadAndConvert(UnpackSlice& s) {
    BandSource& source = *s.source;
    if (source.result.load(std::memory_order_relaxed) != RES_OK) return;  // the request has failed already
    try {
        if (ReadAndConvertBand(source.file, source.plan, source.alphaPlan, *s.frame, static_cast<uint32_t>(s.firstRow),
                               static_cast<uint32_t>(s.rowCount)) != RES_OK)
            source.result.store(RES_READ_FAILED, std::memory_order_relaxed);
    } catch (...) {
        std::lock_guard lock(source.errorMutex);
        if (!source.error) source.error = std::current_exception();
        source.result.store(RES_READ_FAILED, std::memory_order_relaxed);
    }
}

void DrainQueue(UnpackData& data) {
    std::unique_lock lock(data.mutex);
    bool took = false;
    while (!data.slices.empty()) {
        if (!took) {
            ++data.activeWorkers;
            took = true;
        }
        // Newest band first: a band read ahead is the one most likely still
        // in cache, and bands to read are queued last band first.
        UnpackSlice s = std::move(data.slices.back());
        data.slices.pop_back();
        lock.unlock();
        if (s.source)
            ReadAndConvert(s);
        else
            ConvertBand(*s.frame, static_cast<uint8_t*>(s.buffer->GetData()) + s.bufferOffset, s.firstRow,
                        s.rowCount);
        s.buffer.reset();
        lock.lock();
    }
    --data.postedTasks;
    if (took && --data.activeWorkers == 0) data.gate.Open();
}

} // namespace

void UnpackWorker(const UnpackDataPtr& data) { DrainQueue(*data); }
