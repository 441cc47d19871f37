#include "orvcore/threads/Gate.h"

#include <chrono>

namespace orvcore::threads {

void Gate::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

// Notified under the lock: a waiter cannot return, and perhaps destroy the
// gate, while Open still touches it.
void Gate::Open() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    opened_.notify_all();
}

bool Gate::IsOpen() const {
    std::lock_guard lock(mutex_);
    return !closed_;
}

bool Gate::PassThrough(int32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto open = [this] { return !closed_; };
    if (timeoutMs < 0) {
        opened_.wait(lock, open);
        return true;
    }
    return opened_.wait_for(lock, std::chrono::milliseconds(timeoutMs), open);
}

} // namespace orvcore::threads
