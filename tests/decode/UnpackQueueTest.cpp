// The band queue with an executor whose pool runs jobs only when the test
// says so: who converts which band, the counters, the gate.
#include "protocol/PixelFormats.h"
#include "decode/UnpackQueue.h"
#include "decode/FrameWorkers.h"
#include "orvcore/threads/TaskPool.h"

#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A pool that keeps its jobs until RunAll.
class HeldPool : public orvcore::threads::TaskPool {
public:
    // Only stores the job. Nothing runs until the test calls RunAll, so the state between posting
    // and converting can be checked without a race.
    void Submit(std::function<void()> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    int WorkerCount() const override { return 1; }
    std::size_t Held() {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }
    // Takes one job at a time and runs it with the lock released, because a job that submitted
    // again would otherwise deadlock on the mutex. Jobs added meanwhile are run too, and each is
    // destroyed before the next is taken.
    void RunAll() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

// One 10-bit filled band of 16 x rows into a BGRA8 frame.
struct Band {
    // One entry per 10-bit code, all 7. The source below is zeroed and the frame starts at 0, so a
    // 7 in the frame can only come from a conversion.
    std::vector<uint8_t> table = std::vector<uint8_t>(1024, 7);
    std::vector<char> frame;
    BandDescription description;
    UnpackSlice slice;
    Band(int rows, int firstRow, int height) : frame(static_cast<std::size_t>(16 * 4 * height), 0) {
        slice.buffer = orvcore::utility::RecycledMemory::Create(static_cast<std::size_t>(16 * 4 * rows));
        std::memset(slice.buffer->GetData(), 0, slice.buffer->GetSize());
        description.destination = frame.data();
        description.destRowBytes = 16 * 4;
        description.width = 16;
        description.height = height;
        description.sourceRowBytes = 16 * 4;
        slice.rowCount = rows;
        slice.firstRow = firstRow;
        description.bitDepth = 10;
        description.pixelFormat = PIXFMT_BGRA8U;
        description.byteTable = table.data();
        description.kernel = RowKernel::Filled10To8u;
        // Points into this same object, so a Band must not be copied or moved once built.
        slice.frame = &description;
    }
    // Rows land bottom up: with height 3, file row 0 starts at byte 128 and file row 2 at byte 0.
    // Only the first byte of the row is looked at.
    bool RowWritten(int fileRow) const {
        return frame[static_cast<std::size_t>((description.height - 1 - fileRow) * 64)] == 7;
    }
};

struct QueueTest : ::testing::Test {
    std::shared_ptr<HeldPool> pool = std::make_shared<HeldPool>();
    std::unique_ptr<FrameWorkers> instance = std::make_unique<FrameWorkers>();
    void UseExecutor(int limit) {
        instance->executor.reset();
        instance->executor = orvcore::threads::CreateExecutorOnPool(pool, limit);
    }
};

TEST_F(QueueTest, OneBandAndAnEmptyLateTask) {
    UseExecutor(2);
    Band band(3, 0, 3);
    ResetPostedTasks(*instance->unpackData);
    PostSlice(instance->unpackData, *instance->executor, band.slice, instance->executor->GetConcurrency());
    EXPECT_EQ(pool->Held(), 1u) << "one task for the band";
    EXPECT_FALSE(instance->unpackData->gate.IsOpen());
    EXPECT_EQ(instance->unpackData->postedTasks, 1);

    UnpackWorker(instance->unpackData);  // the requester takes the band itself
    EXPECT_TRUE(band.RowWritten(0) && band.RowWritten(2));
    EXPECT_TRUE(instance->unpackData->gate.IsOpen());
    // The requester's pass lowers the count from 1 to 0, although the posted task itself has not
    // run yet.
    EXPECT_EQ(instance->unpackData->postedTasks, 0);
    EXPECT_EQ(instance->unpackData->activeWorkers, 0);

    pool->RunAll();  // the late task finds nothing, lowers the count and leaves
    // The late task lowers it once more, so a negative count is a normal end state and not a sign
    // of a lost task.
    EXPECT_EQ(instance->unpackData->postedTasks, -1);
    EXPECT_TRUE(instance->unpackData->gate.IsOpen());
}

TEST_F(QueueTest, LimitZeroPostsNoTask) {
    UseExecutor(0);
    // Rows 0-1 and 2-3 of a four-row frame, each band writing to a frame buffer of its own.
    Band a(2, 0, 4), b(2, 2, 4);
    ResetPostedTasks(*instance->unpackData);
    PostSlice(instance->unpackData, *instance->executor, a.slice, instance->executor->GetConcurrency());
    PostSlice(instance->unpackData, *instance->executor, b.slice, instance->executor->GetConcurrency());
    EXPECT_EQ(pool->Held(), 0u);
    // With no task posted, this one call has to convert both bands.
    UnpackWorker(instance->unpackData);
    EXPECT_TRUE(a.RowWritten(0) && b.RowWritten(3));
    EXPECT_TRUE(instance->unpackData->gate.PassThrough(0));
}

TEST_F(QueueTest, AtMostTheLimitOfTasksPerFrame) {
    UseExecutor(2);
    // Held by pointer so that growing the vector leaves each Band, and the description its slice
    // points to, in place.
    std::vector<std::unique_ptr<Band>> bands;
    ResetPostedTasks(*instance->unpackData);
    for (int i = 0; i < 5; ++i) {
        bands.push_back(std::make_unique<Band>(1, i, 5));
        PostSlice(instance->unpackData, *instance->executor, bands.back()->slice, instance->executor->GetConcurrency());
    }
    EXPECT_EQ(instance->unpackData->postedTasks, 2);
    pool->RunAll();  // the posted tasks convert every band between them
    for (const auto& b : bands) EXPECT_TRUE(b->RowWritten(b->slice.firstRow));
    EXPECT_TRUE(instance->unpackData->gate.IsOpen());
    // On an empty queue the worker must return instead of waiting for a band.
    UnpackWorker(instance->unpackData);
}

// Destroying an instance's workers waits for its queued task; the queue lives on
// inside the task until it has run.
TEST_F(QueueTest, InstanceDestroyedWithATaskStillQueued) {
    UseExecutor(1);
    Band band(1, 0, 1);
    ResetPostedTasks(*instance->unpackData);
    PostSlice(instance->unpackData, *instance->executor, band.slice, instance->executor->GetConcurrency());
    UnpackWorker(instance->unpackData);
    boost::weak_ptr<UnpackData> queue = instance->unpackData;
    std::atomic<bool> ran{false};
    // The reset below blocks this thread, so the held task has to be run from another one.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(queue.expired()) << "the queued task still holds the queue";
        // Set before RunAll, since the reset may return as soon as the task is done, before RunAll
        // does.
        ran = true;
        pool->RunAll();
    });
    instance.reset();
    EXPECT_TRUE(ran) << "destruction returned before the queued task ran";
    EXPECT_TRUE(queue.expired());
    // The thread uses locals by reference and must be joined before they go. The checks above are
    // EXPECT, not ASSERT, so a failure still gets here.
    releaser.join();
}

} // namespace
