/*
 * Checks how many CPUs the process may use, as given by cgroup quotas and thread affinity. The
 * quota reader runs on made-up proc and cgroup files below a temporary folder, so those results do
 * not depend on the machine. The second test uses the real system and works out its expected
 * values from the current affinity mask and quota. It then follows the count into the executor
 * limit and a new executor.
 */
#include "orvcore/threads/AsyncExecutor.h"
#include "orvcore/threads/HostSettings.h"
#include "orvcore/threads/ProcessCpus.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace orvcore::threads;

namespace {

// These lines have the layout of /proc/self/mountinfo: the fourth field is the root within the
// mounted file system, the fifth the mount point, and the type follows the dash. For cgroup v1 the
// last field also names the controllers.
const std::string kRootMount = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
const std::string kV2Mount = "30 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
const std::string kV1CpuMount =
    "35 30 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:10 - cgroup cgroup rw,cpu,cpuacct\n";
const std::string kV1MemoryMount = "36 30 0:31 / /sys/fs/cgroup/memory rw,nosuid shared:11 - cgroup cgroup rw,memory\n";

// A cgroup setup under a folder that stands for "/": /proc/self/cgroup,
// /proc/self/mountinfo and the quota files.
TEST(CgroupCpuQuota, ReadsTheTightestQuotaOfTheProcessCgroup) {
    struct Case {
        std::string name;
        std::string cgroup;
        std::string mountinfo;
        std::vector<std::pair<std::string, std::string>> files;
        // Empty when no quota applies, which differs from a quota of one CPU.
        std::optional<int> cpus;
    };
    // The quota is divided by its period and rounded up: 150000 / 100000 gives 2 and 50000 /
    // 100000 gives 1. For /a/b/c the levels allow 3, unlimited and 5, so the ancestor's 3 wins. In
    // the container case the cgroup path equals the mount's root, so the files lie directly at the
    // mount point. A blank in a mount point is written as the octal escape \040 and must be
    // decoded before the path is opened.
    const Case cases[] = {
        {"v2 quota, rounded up", "0::/app\n", kRootMount + kV2Mount,
         {{"sys/fs/cgroup/app/cpu.max", "150000 100000\n"}}, 2},
        {"v2 without quota", "0::/app\n", kRootMount + kV2Mount, {{"sys/fs/cgroup/app/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2 ancestors hold too", "0::/a/b/c\n", kRootMount + kV2Mount,
         {{"sys/fs/cgroup/a/cpu.max", "300000 100000\n"},
          {"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/a/b/c/cpu.max", "500000 100000\n"}},
         3},
        {"v2 damaged cpu.max", "0::/app\n", kRootMount + kV2Mount, {{"sys/fs/cgroup/app/cpu.max", "150000x 0\n"}},
         std::nullopt},
        {"v1 cpu controller", "5:memory:/job\n4:cpu,cpuacct:/job\n0::/\n", kRootMount + kV1MemoryMount + kV1CpuMount,
         {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "50000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/memory/job/cpu.cfs_quota_us", "not read\n"}},
         1},
        {"v1 without quota", "4:cpu,cpuacct:/job\n", kRootMount + kV1CpuMount,
         {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        // A container's mount shows its own cgroup at the mount point.
        {"v1 mount of the container's cgroup", "4:cpu:/docker/abc\n",
         kRootMount + "40 30 0:30 /docker/abc /sys/fs/cgroup/cpu ro,nosuid - cgroup cgroup rw,cpu\n",
         {{"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "250000\n"}, {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         3},
        {"mount point with a blank", "0::/\n",
         kRootMount + "30 22 0:26 / /sys/fs/cgroup\\040v2 rw - cgroup2 cgroup2 rw\n",
         {{"sys/fs/cgroup v2/cpu.max", "400000 100000\n"}}, 4},
        {"no cgroup files", "", "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no quota file is left over from the one before.
        const TempDir root;
        std::vector<std::pair<std::string, std::string>> files = c.files;
        // An empty text means that the file is missing, not that it exists without content.
        if (!c.cgroup.empty()) files.emplace_back("proc/self/cgroup", c.cgroup);
        if (!c.mountinfo.empty()) files.emplace_back("proc/self/mountinfo", c.mountinfo);
        for (const auto& [path, text] : files) {
            std::filesystem::create_directories((root.path() / path).parent_path());
            std::ofstream(root.path() / path) << text;
        }
        EXPECT_EQ(CgroupCpuQuota(root.path()), c.cpus) << c.name;
    }
}

int MaskCount(const cpu_set_t& set) { return CPU_COUNT(&set); }

// Run under `taskset -c 0,1` or not: a thread pinned to two of the allowed
// CPUs counts two (or fewer under a quota), and so do executors it creates.
TEST(AllowedCpuCount, FollowsTheThreadsAffinityAndTheQuota) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const std::optional<int> quota = CgroupCpuQuota();
    const int unpinned = AllowedCpuCount();
    // Without a quota the mask alone decides. With 8 CPUs in the mask and a quota of 3 the count
    // is 3, and it never falls below 1.
    EXPECT_EQ(unpinned, std::max(1, std::min(MaskCount(all), quota.value_or(MaskCount(all)))));

    cpu_set_t two;
    CPU_ZERO(&two);
    // Picks from the CPUs already allowed, since pinning to others could be refused. If only one
    // is allowed, the set holds just that one.
    for (int cpu = 0, picked = 0; cpu < CPU_SETSIZE && picked < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++picked;
        }
    }
    int pinned = 0;
    int limit = 0;
    int executorConcurrency = 0;
    // Pinning a separate thread leaves the affinity of the test's own thread unchanged for later
    // tests. The join makes the plain ints readable afterwards.
    std::thread([&] {
        // On failure the three results stay 0 and the checks below fail.
        if (pthread_setaffinity_np(pthread_self(), sizeof two, &two) != 0) return;
        pinned = AllowedCpuCount();
        limit = GetExecutorConcurrencyLimit();
        executorConcurrency = CreateCPUBoundExecutor()->GetConcurrency();
    }).join();
    // A quota of 1 still wins over two pinned CPUs.
    const int expected = std::min(MaskCount(two), unpinned);
    EXPECT_EQ(pinned, expected);
    EXPECT_EQ(limit, expected);
    EXPECT_EQ(executorConcurrency, expected);
}

} // namespace
