#pragma once
#include <mutex>

namespace orvcore::threads {

// A mutex the owning thread may lock again. The name labels the lock site for
// diagnostics only.
class RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void Lock(const char* name = nullptr);
    void Unlock();

    // BasicLockable, so std::lock_guard and std::unique_lock work too.
    void lock() { Lock(nullptr); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Scoped lock of a RecursiveMutex with a site name.
class RecursiveMutexLock {
public:
    RecursiveMutexLock(RecursiveMutex& m, const char* name) : mutex_(m) { mutex_.Lock(name); }
    ~RecursiveMutexLock() { mutex_.Unlock(); }
    RecursiveMutexLock(const RecursiveMutexLock&) = delete;
    RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

private:
    RecursiveMutex& mutex_;
};

} // namespace orvcore::threads
