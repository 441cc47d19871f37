#include "orvcore/threads/AsyncExecutor.h"
#include "orvcore/threads/Gate.h"
#include "orvcore/threads/HostSettings.h"
#include "orvcore/threads/ProcessCpus.h"
#include "orvcore/threads/TaskPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace orvcore::threads;
using namespace std::chrono_literals;

namespace {

// Counts how many tasks run at once.
struct Overlap {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};

    void Enter() {
        const int n = ++now;
        int seen = most.load();
        while (n > seen && !most.compare_exchange_weak(seen, n)) {}
    }
    void Leave() {
        --now;
        ++done;
    }
    // Holds a task until the executor has had the chance to run as many as
    // it may at once, then a little longer, so a limit that is too loose
    // shows as overlap.
    void Work(int expected) {
        Enter();
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (most.load() < expected && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(100us);
        std::this_thread::sleep_for(1ms);
        Leave();
    }
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// Restores the host setting a test changes.
struct LimitSetting {
    ~LimitSetting() { SetExecutorConcurrencyLimit(-1); }
};

constexpr int kPoolWorkers = 6;

std::shared_ptr<TaskPool> MakePool(const std::string& backend) {
    if (backend == "thread") return CreateThreadTaskPool(kPoolWorkers);
    if (backend == "tbb") return CreateTbbTaskPool(kPoolWorkers);
    return SharedTaskPool();
}

class ExecutorBackend : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        pool_ = MakePool(GetParam());
        if (!pool_) GTEST_SKIP() << "this build has no oneTBB backend";
    }
    // A pool of the test's own is left only once every executor on it and
    // every pool job of theirs is gone (jobs hold their executor, which holds
    // the pool), so no job is still pending when the process exits.
    void TearDown() override {
        if (pool_ && GetParam() != "shared") {
            EXPECT_TRUE(WaitUntil([&] { return pool_.use_count() == 1; }));
        }
    }
    AsyncExecutorPtr Make(int concurrency) { return CreateExecutorOnPool(pool_, concurrency); }

    std::shared_ptr<TaskPool> pool_;
};

// The shared pool may have fewer workers than the limit where the process
// may use only a few CPUs (taskset -c 0,1); then it runs as many as it has.
TEST_P(ExecutorBackend, RunsAtMostItsLimitAtOnce) {
    for (const int limit : {1, 3}) {
        const int reachable = std::min(limit, pool_->WorkerCount());
        Overlap overlap;
        {
            const AsyncExecutorPtr executor = Make(limit);
            EXPECT_EQ(executor->GetConcurrency(), limit);
            for (int i = 0; i < 24; ++i) {
                ASSERT_EQ(executor->Post(
                              [&] { overlap.Work(reachable); },
                              0),
                          0);
            }
        }
        EXPECT_EQ(overlap.done.load(), 24);
        EXPECT_EQ(overlap.most.load(), reachable) << "limit " << limit;
    }
}

// Two executors on one pool keep their own limits.
TEST_P(ExecutorBackend, LimitsAreKeptPerExecutor) {
    const int reachable = std::min(2, pool_->WorkerCount());
    Overlap a, b;
    {
        const AsyncExecutorPtr one = Make(1);
        const AsyncExecutorPtr two = Make(2);
        for (int i = 0; i < 12; ++i) {
            one->Post([&] { a.Work(1); }, 0);
            two->Post([&] { b.Work(reachable); }, 0);
        }
    }
    EXPECT_EQ(a.most.load(), 1);
    EXPECT_EQ(b.most.load(), reachable);
    EXPECT_EQ(a.done.load() + b.done.load(), 24);
}

TEST_P(ExecutorBackend, ReleaseWaitsForEveryQueuedTask) {
    std::atomic<int> ran{0};
    const auto token = std::make_shared<int>(0);
    {
        const AsyncExecutorPtr executor = Make(2);
        for (int i = 0; i < 40; ++i) {
            executor->Post(
                [&ran, token] {
                    std::this_thread::sleep_for(200us);
                    ++ran;
                },
                0);
        }
    }
    EXPECT_EQ(ran.load(), 40);
    // The executor's copies of the tasks are gone too.
    EXPECT_EQ(token.use_count(), 1);
}

TEST_P(ExecutorBackend, LimitZeroStillRunsPostedTasksOneAtATime) {
    Overlap overlap;
    {
        const AsyncExecutorPtr executor = Make(0);
        EXPECT_EQ(executor->GetConcurrency(), 0);
        for (int i = 0; i < 8; ++i) {
            executor->Post([&] { overlap.Work(1); }, 0);
        }
    }
    EXPECT_EQ(overlap.done.load(), 8);
    EXPECT_EQ(overlap.most.load(), 1);
}

TEST_P(ExecutorBackend, ThrowingTasksLeaveThePoolWorking) {
    std::atomic<int> ran{0};
    ::testing::internal::CaptureStderr();
    {
        const AsyncExecutorPtr executor = Make(2);
        executor->Post([] { throw std::runtime_error("band broke"); }, 0);
        executor->Post([] { throw 7; }, 0);
        for (int i = 0; i < 10; ++i) executor->Post([&] { ++ran; }, 0);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran.load(), 10);
    EXPECT_NE(err.find("band broke"), std::string::npos);
    // The pool itself still takes work.
    std::atomic<bool> later{false};
    Make(1)->Post([&] { later = true; }, 0);
    EXPECT_TRUE(later.load());
}

TEST_P(ExecutorBackend, EmptyTaskIsRefused) {
    const AsyncExecutorPtr executor = Make(1);
    EXPECT_LT(executor->Post(boost::function<void()>(), 0), 0);
}

// The last reference dropped inside one of the executor's own tasks.
TEST_P(ExecutorBackend, ReleaseFromInsideOwnTaskDoesNotDeadlock) {
    std::atomic<int> ran{0};
    std::promise<void> posted, released;
    std::shared_future<void> go = posted.get_future().share();
    auto holder = std::make_shared<AsyncExecutorPtr>(Make(1));
    AsyncExecutor* const executor = holder->get();
    executor->Post([holder, go, &released] {
        go.wait();
        holder->reset();
        released.set_value();
    }, 0);
    for (int i = 0; i < 5; ++i) executor->Post([&] { ++ran; }, 0);
    holder.reset();
    posted.set_value();
    ASSERT_EQ(released.get_future().wait_for(10s), std::future_status::ready);
    // The tasks queued behind it still run.
    EXPECT_TRUE(WaitUntil([&] { return ran.load() == 5; }));
}

// A task on a one-worker pool that creates, fills and drops another executor
// on the same pool: the release must not wait for the worker it occupies.
TEST_P(ExecutorBackend, ReleaseInsidePoolTaskDoesNotStarveThePool) {
    std::shared_ptr<TaskPool> single = GetParam() == "tbb" ? CreateTbbTaskPool(1) : CreateThreadTaskPool(1);
    ASSERT_TRUE(single);
    std::atomic<int> inner{0};
    std::promise<void> finished;
    AsyncExecutorPtr outer = CreateExecutorOnPool(single, 1);
    outer->Post([&, single] {
        {
            const AsyncExecutorPtr nested = CreateExecutorOnPool(single, 2);
            for (int i = 0; i < 6; ++i) nested->Post([&] { ++inner; }, 0);
        }
        finished.set_value();
    }, 0);
    ASSERT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(inner.load(), 6);
    outer.reset();
    // The nested executor's leftover pool jobs (they find its queue empty)
    // still hold the pool; the test ends once they have run, so none is left
    // pending when the process exits.
    EXPECT_TRUE(WaitUntil([&] { return single.use_count() == 1; }));
}

// The pattern of the unpack queue: the poster closes the gate, the last task
// to finish opens it, and a host thread waits at it.
TEST_P(ExecutorBackend, GateOpensWhenTheLastTaskFinishes) {
    const AsyncExecutorPtr executor = Make(3);
    Gate gate(false);
    std::mutex mutex;
    int pending = 0;
    std::atomic<int> done{0};
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 5; ++i) {
            {
                std::lock_guard lock(mutex);
                ++pending;
                gate.Close();
            }
            executor->Post(
                [&] {
                    ++done;
                    std::lock_guard lock(mutex);
                    if (--pending == 0) gate.Open();
                },
                0);
        }
        EXPECT_TRUE(gate.PassThrough(-1));
        EXPECT_EQ(done.load(), (round + 1) * 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ExecutorBackend, ::testing::Values("shared", "thread", "tbb"),
                         [](const auto& info) { return info.param; });

TEST(CPUBoundExecutor, LimitComesFromTheHostSettingAtCreation) {
    const LimitSetting restore;
    const int cores = AllowedCpuCount();
    EXPECT_EQ(GetExecutorConcurrencyLimit(), cores);
    EXPECT_EQ(CreateCPUBoundExecutor()->GetConcurrency(), cores);

    SetExecutorConcurrencyLimit(3);
    const AsyncExecutorPtr three = CreateCPUBoundExecutor();
    SetExecutorConcurrencyLimit(0);
    const AsyncExecutorPtr zero = CreateCPUBoundExecutor();
    SetExecutorConcurrencyLimit(-5);
    EXPECT_EQ(three->GetConcurrency(), 3);
    EXPECT_EQ(zero->GetConcurrency(), 0);
    EXPECT_EQ(CreateCPUBoundExecutor()->GetConcurrency(), cores);
}

TEST(CPUBoundExecutor, SettingMayChangeWhileOthersCreateExecutors) {
    const LimitSetting restore;
    SetExecutorConcurrencyLimit(2);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (int i = 0; !stop; ++i) SetExecutorConcurrencyLimit(i % 2 == 0 ? 2 : 5);
    });
    std::vector<std::thread> creators;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        creators.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const AsyncExecutorPtr executor = CreateCPUBoundExecutor();
                const int n = executor->GetConcurrency();
                if (n != 2 && n != 5) ++wrong;
                executor->Post([] {}, 0);
            }
        });
    }
    for (std::thread& creator : creators) creator.join();
    stop = true;
    setter.join();
    EXPECT_EQ(wrong.load(), 0);
}

int ThreadsInProcess() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(CPUBoundExecutor, AThousandExecutorsShareOnePool) {
    const int cores = SharedTaskPool()->WorkerCount();
    // Let the shared pool start its workers before counting.
    CreateCPUBoundExecutor()->Post([] {}, 0);
    const int before = ThreadsInProcess();

    std::atomic<int> ran{0};
    std::vector<AsyncExecutorPtr> executors;
    for (int i = 0; i < 1000; ++i) {
        executors.push_back(CreateCPUBoundExecutor());
        executors.back()->Post([&] { ++ran; }, 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return ran.load() == 1000; }));
    const int during = ThreadsInProcess();
    executors.clear();

    EXPECT_LE(during - before, cores + 2) << before << " threads before, " << during << " with 1000 executors";
}

} // namespace
