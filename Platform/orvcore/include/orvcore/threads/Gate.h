#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvcore::threads {

// A gate threads pass through while it is open and wait at while it is
// closed. Built with false it starts open, so a waiter that queued no work
// never blocks.
class Gate {
public:
    explicit Gate(bool closed = false) : closed_(closed) {}
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void Close();
    void Open();
    bool IsOpen() const;

    // Waits until the gate is open. timeoutMs < 0 waits for ever; answers
    // whether the gate was open on return.
    bool PassThrough(int32_t timeoutMs);

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool closed_;
};

} // namespace orvcore::threads
