#pragma once
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace orvcore::threads {

// Runs queued tasks on the process-wide worker pool, at most
// GetConcurrency() of them at once. Releasing the last reference waits until
// every task queued on it has run, so a module may be unloaded right after.
class AsyncExecutor {
public:
    virtual ~AsyncExecutor();
    // Queues a task; the executor keeps a copy. flags is reserved (0).
    // Answers 0, or a negative value when the task was not taken.
    virtual int32_t Post(const boost::function<void()>& task, int32_t flags) = 0;
    // How many tasks this executor runs at once; may be 0, in which case the
    // caller is expected to do the work itself (a task posted anyway still
    // runs, one at a time).
    virtual int GetConcurrency() const = 0;
};

using AsyncExecutorPtr = boost::shared_ptr<AsyncExecutor>;

// An executor for CPU-bound work, limited to the machine's cores unless the
// host set another limit (see HostSettings.h).
AsyncExecutorPtr CreateCPUBoundExecutor();

} // namespace orvcore::threads
