#include "orvcore/threads/TaskPool.h"

#include "DefaultConcurrency.h"

namespace orvcore::threads {

TaskPool::~TaskPool() = default;

// Every executor of the process stands on this one pool, so opening many
// clips never multiplies threads. It is destroyed at exit, which joins the
// workers once the last executor is gone.
std::shared_ptr<TaskPool> SharedTaskPool() {
    static const std::shared_ptr<TaskPool> pool = [] {
        const int workers = DefaultConcurrency();
#if defined(PLATFORM_WITH_TBB)
        return CreateTbbTaskPool(workers);
#else
        return CreateThreadTaskPool(workers);
#endif
    }();
    return pool;
}

#if !defined(PLATFORM_WITH_TBB)
std::shared_ptr<TaskPool> CreateTbbTaskPool(int /*workers*/) { return nullptr; }
#endif

} // namespace orvcore::threads
