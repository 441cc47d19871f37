#include "orvcore/threads/TaskPool.h"

#include "PoolJob.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace orvcore::threads {

namespace {

// oneTBB gives all arenas together one worker fewer than the CPUs it counts
// for the process unless told otherwise; a pool asked for more workers
// raises that bound so it really gets them. Only the largest request is kept
// in force.
void AllowWorkers(int workers) {
    static std::mutex mutex;
    static std::unique_ptr<oneapi::tbb::global_control> control;
    static std::size_t allowed = 0;

    const std::size_t wanted = static_cast<std::size_t>(workers) + 1;  // workers and one outside thread
    std::lock_guard lock(mutex);
    if (wanted <= allowed || wanted <= static_cast<std::size_t>(oneapi::tbb::info::default_concurrency())) return;
    auto raised = std::make_unique<oneapi::tbb::global_control>(
        oneapi::tbb::global_control::max_allowed_parallelism, wanted);
    control = std::move(raised);
    allowed = wanted;
}

struct TbbPoolCore {
    explicit TbbPoolCore(int workers) : arena(workers, 0) {}  // no slot kept for outside threads
    oneapi::tbb::task_arena arena;
    std::mutex mutex;
    std::condition_variable finished;
    int outstanding = 0;
};

thread_local const TbbPoolCore* t_jobOf = nullptr;

// The job as oneTBB stores it (it calls it as const). Holding the core keeps
// the arena alive for jobs that outlast their pool.
struct TbbJob {
    std::shared_ptr<TbbPoolCore> core;
    mutable std::function<void()> job;

    void operator()() const {
        const TbbPoolCore* const outer = t_jobOf;
        t_jobOf = core.get();
        RunPoolJob(job);
        t_jobOf = outer;
        std::lock_guard lock(core->mutex);
        --core->outstanding;
        core->finished.notify_all();
    }
};

class TbbTaskPool final : public TaskPool {
public:
    explicit TbbTaskPool(int workers) : core_(std::make_shared<TbbPoolCore>(workers)), workers_(workers) {
        AllowWorkers(workers);
        core_->arena.initialize();
    }

    // Waits for the jobs still queued, except from inside one of them: that
    // one cannot wait for itself, and the others keep the arena alive.
    ~TbbTaskPool() override {
        if (t_jobOf == core_.get()) return;
        std::unique_lock lock(core_->mutex);
        core_->finished.wait(lock, [&] { return core_->outstanding == 0; });
    }
    TbbTaskPool(const TbbTaskPool&) = delete;
    TbbTaskPool& operator=(const TbbTaskPool&) = delete;

    void Submit(std::function<void()> job) override {
        {
            std::lock_guard lock(core_->mutex);
            ++core_->outstanding;
        }
        try {
            core_->arena.enqueue(TbbJob{core_, std::move(job)});
        } catch (...) {
            std::lock_guard lock(core_->mutex);
            --core_->outstanding;
            core_->finished.notify_all();
            throw;
        }
    }

    int WorkerCount() const override { return workers_; }

private:
    std::shared_ptr<TbbPoolCore> core_;
    const int workers_;
};

} // namespace

std::shared_ptr<TaskPool> CreateTbbTaskPool(int workers) {
    return std::make_shared<TbbTaskPool>(workers < 1 ? 1 : workers);
}

} // namespace orvcore::threads
