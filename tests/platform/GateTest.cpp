/*
 * Checks that a gate lets waiters through while open and blocks them or times out while closed,
 * and that a recursive mutex admits its owner again but no other thread. Short sleeps give the
 * other threads time to reach the blocking call.
 */
#include "orvcore/threads/Gate.h"
#include "orvcore/threads/RecursiveMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace orvcore::threads;
using namespace std::chrono_literals;

namespace {

TEST(Gate, BuiltWithFalseLetsAWaiterThroughAtOnce) {
    Gate gate(false);
    EXPECT_TRUE(gate.IsOpen());
    EXPECT_TRUE(gate.PassThrough(-1));
    EXPECT_TRUE(gate.PassThrough(0));
}

TEST(Gate, ClosedGateTimesOutAndOpenReleasesWaiters) {
    Gate gate(true);
    EXPECT_FALSE(gate.IsOpen());
    EXPECT_FALSE(gate.PassThrough(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(gate.PassThrough(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);

    std::atomic<int> through{0};
    std::thread waiters[3];
    // Adds 1 only for a wait that returns true, so a total of 3 means that no waiter timed out.
    for (auto& waiter : waiters) waiter = std::thread([&] { through += gate.PassThrough(-1) ? 1 : 0; });
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(through.load(), 0);
    gate.Open();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(through.load(), 3);

    gate.Close();
    std::thread opener([&] {
        std::this_thread::sleep_for(5ms);
        gate.Open();
    });
    // The long limit makes a missed Open fail the test instead of hanging it.
    EXPECT_TRUE(gate.PassThrough(10000));
    opener.join();
}

TEST(RecursiveMutex, OwnerMayLockAgainOthersWait) {
    RecursiveMutex mutex;
    std::atomic<bool> otherHadIt{false};
    std::thread other;
    {
        RecursiveMutexLock outer(mutex, "outer");
        {
            std::lock_guard inner(mutex);
            // Joined only after the outer lock is released; joining earlier would deadlock.
            other = std::thread([&] {
                RecursiveMutexLock lock(mutex, nullptr);
                otherHadIt = true;
            });
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_FALSE(otherHadIt.load());
    }
    other.join();
    EXPECT_TRUE(otherHadIt.load());
}

} // namespace
