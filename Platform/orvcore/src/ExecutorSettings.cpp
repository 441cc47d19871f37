#include "orvcore/threads/HostSettings.h"

#include "DefaultConcurrency.h"

#include <atomic>
#include <thread>

namespace orvcore::threads {

namespace {
// -1 stands for "not set": the machine's cores.
std::atomic<int> g_executorLimit{-1};
} // namespace

int DefaultConcurrency() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

void SetExecutorConcurrencyLimit(int limit) { g_executorLimit.store(limit < 0 ? -1 : limit); }

int GetExecutorConcurrencyLimit() {
    const int limit = g_executorLimit.load();
    return limit < 0 ? DefaultConcurrency() : limit;
}

} // namespace orvcore::threads
