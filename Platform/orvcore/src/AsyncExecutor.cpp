#include "orvcore/threads/AsyncExecutor.h"

#include "orvcore/threads/HostSettings.h"
#include "orvcore/threads/TaskPool.h"

#include "DefaultConcurrency.h"

#include <boost/make_shared.hpp>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace orvcore::threads {

AsyncExecutor::~AsyncExecutor() = default;

namespace {

class ExecutorState;

// What the current thread is running, so a release can tell whether it is
// waiting for itself or is holding one of the pool's workers.
thread_local const ExecutorState* t_runningExecutor = nullptr;
thread_local const TaskPool* t_runningPool = nullptr;

// The queue and counters of one executor. Pool jobs hold it by shared
// pointer, so it outlives the executor handle while jobs are still queued.
class ExecutorState : public std::enable_shared_from_this<ExecutorState> {
public:
    ExecutorState(std::shared_ptr<TaskPool> pool, int concurrency)
        : pool_(std::move(pool)), slots_(concurrency < 1 ? 1 : concurrency) {}

    int32_t Post(const boost::function<void()>& task) {
        if (task.empty()) return -1;
        std::unique_lock lock(mutex_);
        const uint64_t id = nextId_++;
        try {
            queue_.push_back(Entry{id, task});
        } catch (const std::bad_alloc&) {
            return -1;
        }
        if (active_ + scheduled_ >= slots_) return 0;
        ++scheduled_;
        lock.unlock();
        if (Submit()) return 0;

        // The pool refused the job: take the task back unless a running job
        // has already picked it up. Tasks left without a job run on the next
        // post or at release.
        boost::function<void()> refused;
        lock.lock();
        --scheduled_;
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->id == id) {
                refused = std::move(it->task);
                queue_.erase(it);
                break;
            }
        }
        changed_.notify_all();
        lock.unlock();
        return refused.empty() ? 0 : -1;
    }

    // Waits until every queued task has run. From inside one of its own
    // tasks it cannot wait for itself; the rest then runs on the pool.
    void Drain() {
        if (t_runningExecutor == this) return;
        // A worker of our own pool that only waited could hold the very
        // worker our jobs need, so it runs queued tasks itself.
        const bool onOwnPool = t_runningPool == pool_.get();
        std::unique_lock lock(mutex_);
        for (;;) {
            if (queue_.empty() && active_ == 0) return;
            const bool slotFree = !queue_.empty() && active_ < slots_;
            if (slotFree && (onOwnPool || active_ + scheduled_ == 0)) {
                RunFront(lock);
                continue;
            }
            changed_.wait(lock);
        }
    }

private:
    struct Entry {
        uint64_t id;
        boost::function<void()> task;
    };

    bool Submit() {
        try {
            pool_->Submit([self = shared_from_this()] { self->RunJob(); });
            return true;
        } catch (...) {
            return false;
        }
    }

    // One pool job: runs one task, then hands the next one to a fresh job so
    // the executors sharing the pool take turns.
    void RunJob() {
        std::unique_lock lock(mutex_);
        --scheduled_;
        for (;;) {
            if (queue_.empty() || active_ >= slots_) {
                changed_.notify_all();
                return;
            }
            RunFront(lock);
            if (queue_.empty() || active_ + scheduled_ >= slots_) return;
            ++scheduled_;
            lock.unlock();
            const bool submitted = Submit();
            lock.lock();
            if (submitted) return;
            --scheduled_;  // no job to be had: go on in this one
        }
    }

    // Runs the oldest task with the lock released; the task and everything
    // it captured are gone before the count drops, so a finished drain means
    // no task code runs any more.
    void RunFront(std::unique_lock<std::mutex>& lock) {
        boost::function<void()> task = std::move(queue_.front().task);
        queue_.pop_front();
        ++active_;
        lock.unlock();
        Run(task);
        lock.lock();
        --active_;
        changed_.notify_all();
    }

    void Run(boost::function<void()>& task) {
        const ExecutorState* const outerExecutor = t_runningExecutor;
        const TaskPool* const outerPool = t_runningPool;
        t_runningExecutor = this;
        t_runningPool = pool_.get();
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "executor task failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "executor task failed with an unknown exception\n");
        }
        task.clear();
        t_runningExecutor = outerExecutor;
        t_runningPool = outerPool;
    }

    const std::shared_ptr<TaskPool> pool_;
    const int slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> queue_;
    uint64_t nextId_ = 0;
    int active_ = 0;     // tasks running now
    int scheduled_ = 0;  // pool jobs submitted and not yet started
};

class PoolExecutor final : public AsyncExecutor {
public:
    PoolExecutor(std::shared_ptr<TaskPool> pool, int concurrency)
        : state_(std::make_shared<ExecutorState>(std::move(pool), concurrency)), concurrency_(concurrency) {}
    ~PoolExecutor() override { state_->Drain(); }
    PoolExecutor(const PoolExecutor&) = delete;
    PoolExecutor& operator=(const PoolExecutor&) = delete;

    int32_t Post(const boost::function<void()>& task, int32_t /*flags*/) override { return state_->Post(task); }
    int GetConcurrency() const override { return concurrency_; }

private:
    const std::shared_ptr<ExecutorState> state_;
    const int concurrency_;
};

} // namespace

AsyncExecutorPtr CreateExecutorOnPool(std::shared_ptr<TaskPool> pool, int concurrency) {
    if (!pool) pool = SharedTaskPool();
    if (concurrency < 0) concurrency = DefaultConcurrency();
    return boost::make_shared<PoolExecutor>(std::move(pool), concurrency);
}

AsyncExecutorPtr CreateCPUBoundExecutor() {
    return CreateExecutorOnPool(SharedTaskPool(), GetExecutorConcurrencyLimit());
}

} // namespace orvcore::threads
