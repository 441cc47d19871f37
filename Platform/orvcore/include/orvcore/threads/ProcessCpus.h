#pragma once
#include <filesystem>
#include <optional>

namespace orvcore::threads {

// The CPUs the calling thread may run on: its affinity mask, capped by the
// cgroup CPU quota of the process where one is set; at least 1.
int AllowedCpuCount();

// The cgroup CPU quota that holds for this process (the tightest along its
// cgroup's ancestors, cgroup v2 cpu.max or v1 cfs quota), in whole CPUs
// rounded up. root stands for "/" when reading /proc/self and the cgroup
// mounts. None when no quota is set or the files cannot be read.
std::optional<int> CgroupCpuQuota(const std::filesystem::path& root = "/");

} // namespace orvcore::threads
