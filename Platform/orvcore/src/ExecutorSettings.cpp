#include "orvcore/threads/HostSettings.h"

#include "orvcore/threads/ProcessCpus.h"

#include "DefaultConcurrency.h"

#include <atomic>

namespace orvcore::threads {

namespace {
// -1 stands for "not set": the CPUs the process may use.
std::atomic<int> g_executorLimit{-1};
} // namespace

int DefaultConcurrency() { return AllowedCpuCount(); }

void SetExecutorConcurrencyLimit(int limit) { g_executorLimit.store(limit < 0 ? -1 : limit); }

int GetExecutorConcurrencyLimit() {
    const int limit = g_executorLimit.load();
    return limit < 0 ? DefaultConcurrency() : limit;
}

} // namespace orvcore::threads
