#pragma once
#include "orvcore/threads/AsyncExecutor.h"

#include <functional>
#include <memory>

namespace orvcore::threads {

// The worker pool executors stand on. One is shared by the whole process;
// the others exist for tests that run executors against each backend.
class TaskPool {
public:
    virtual ~TaskPool();
    virtual void Submit(std::function<void()> job) = 0;
    virtual int WorkerCount() const = 0;
};

// The process-wide pool: oneTBB where the build has it, else std::thread.
std::shared_ptr<TaskPool> SharedTaskPool();

std::shared_ptr<TaskPool> CreateThreadTaskPool(int workers);
// Null when the build has no oneTBB backend.
std::shared_ptr<TaskPool> CreateTbbTaskPool(int workers);

// An executor with its own limit on a given pool.
AsyncExecutorPtr CreateExecutorOnPool(std::shared_ptr<TaskPool> pool, int concurrency);

} // namespace orvcore::threads
