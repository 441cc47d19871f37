#include "orvcore/threads/TaskPool.h"

#include "PoolJob.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orvcore::threads {

namespace {

// The part the workers share. Each worker holds it, so a pool destroyed from
// inside one of its own jobs leaves that worker something to finish on.
struct ThreadPoolCore {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
};

// Runs jobs until the pool stops and nothing is left queued.
void Work(std::shared_ptr<ThreadPoolCore> core) {
    std::unique_lock lock(core->mutex);
    for (;;) {
        core->wake.wait(lock, [&] { return core->stopping || !core->jobs.empty(); });
        if (core->jobs.empty()) return;
        std::function<void()> job = std::move(core->jobs.front());
        core->jobs.pop_front();
        lock.unlock();
        RunPoolJob(job);
        lock.lock();
    }
}

class ThreadTaskPool final : public TaskPool {
public:
    explicit ThreadTaskPool(int workers) : core_(std::make_shared<ThreadPoolCore>()) {
        threads_.reserve(static_cast<std::size_t>(workers));
        try {
            for (int i = 0; i < workers; ++i) threads_.emplace_back(Work, core_);
        } catch (...) {
            Stop();
            throw;
        }
    }

    ~ThreadTaskPool() override { Stop(); }
    ThreadTaskPool(const ThreadTaskPool&) = delete;
    ThreadTaskPool& operator=(const ThreadTaskPool&) = delete;

    void Submit(std::function<void()> job) override {
        {
            std::lock_guard lock(core_->mutex);
            core_->jobs.push_back(std::move(job));
        }
        core_->wake.notify_one();
    }

    int WorkerCount() const override { return static_cast<int>(threads_.size()); }

private:
    // The workers finish what is queued, then leave. A worker cannot join
    // itself; it is let go and leaves on its own after its current job.
    void Stop() {
        {
            std::lock_guard lock(core_->mutex);
            core_->stopping = true;
        }
        core_->wake.notify_all();
        const auto self = std::this_thread::get_id();
        for (std::thread& thread : threads_) {
            if (thread.get_id() == self)
                thread.detach();
            else
                thread.join();
        }
    }

    std::shared_ptr<ThreadPoolCore> core_;
    std::vector<std::thread> threads_;
};

} // namespace

std::shared_ptr<TaskPool> CreateThreadTaskPool(int workers) {
    return std::make_shared<ThreadTaskPool>(workers < 1 ? 1 : workers);
}

} // namespace orvcore::threads
