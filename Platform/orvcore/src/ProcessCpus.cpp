#include "orvcore/threads/ProcessCpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvcore::threads {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> ReadText(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::string_view word : Split(text, ' ')) {
        while (!word.empty() && (word.back() == '\n' || word.back() == '\t')) word.remove_suffix(1);
        if (!word.empty()) words.push_back(word);
    }
    return words;
}

std::optional<int64_t> ToInt(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Whole CPUs that quota µs of run time per period µs amount to, rounded up
// so a quota of 1.5 CPUs still gets a second worker.
std::optional<int> QuotaCpus(std::optional<int64_t> quota, std::optional<int64_t> period) {
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    const int64_t cpus = *quota / *period + (*quota % *period != 0 ? 1 : 0);
    return static_cast<int>(std::min<int64_t>(cpus, INT_MAX));
}

// "max 100000" (no quota) or "150000 100000".
std::optional<int> QuotaV2(const fs::path& dir) {
    const std::optional<std::string> text = ReadText(dir / "cpu.max");
    if (!text) return std::nullopt;
    const std::vector<std::string_view> fields = Words(*text);
    if (fields.size() != 2 || fields[0] == "max") return std::nullopt;
    return QuotaCpus(ToInt(fields[0]), ToInt(fields[1]));
}

// A quota of -1 stands for none.
std::optional<int> QuotaV1(const fs::path& dir) {
    const std::optional<std::string> quota = ReadText(dir / "cpu.cfs_quota_us");
    const std::optional<std::string> period = ReadText(dir / "cpu.cfs_period_us");
    if (!quota || !period) return std::nullopt;
    const std::vector<std::string_view> q = Words(*quota);
    const std::vector<std::string_view> p = Words(*period);
    if (q.size() != 1 || p.size() != 1) return std::nullopt;
    return QuotaCpus(ToInt(q[0]), ToInt(p[0]));
}

struct CgroupMount {
    bool v2 = false;
    std::string root;  // the cgroup the mount shows at its mount point
    std::string mountPoint;
};

// mountinfo writes blanks, tabs, newlines and backslashes in paths as octal
// escapes (\040).
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

bool HasWord(std::string_view list, std::string_view word) {
    const std::vector<std::string_view> words = Split(list, ',');
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The cgroup v2 mounts and the v1 mounts of the cpu controller.
std::vector<CgroupMount> CgroupMounts(std::string_view mountinfo) {
    std::vector<CgroupMount> mounts;
    for (std::string_view line : Split(mountinfo, '\n')) {
        const std::vector<std::string_view> fields = Split(line, ' ');
        // id parent dev root mount-point options [optional...] - type source super-options
        const auto dash = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
        if (fields.end() - dash < 4) continue;
        const std::string_view type = dash[1];
        const std::string_view superOptions = dash[3];
        CgroupMount mount;
        if (type == "cgroup2")
            mount.v2 = true;
        else if (type != "cgroup" || !HasWord(superOptions, "cpu"))
            continue;
        mount.root = Unescape(fields[3]);
        mount.mountPoint = Unescape(fields[4]);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// The process's cgroup in the v2 hierarchy and in the v1 hierarchy of the
// cpu controller, from "id:controllers:path" lines.
struct CgroupPaths {
    std::optional<std::string> v2;
    std::optional<std::string> v1Cpu;
};

CgroupPaths ProcessCgroups(std::string_view text) {
    CgroupPaths paths;
    for (std::string_view line : Split(text, '\n')) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (id == "0" && controllers.empty())
            paths.v2 = path;
        else if (HasWord(controllers, "cpu"))
            paths.v1Cpu = path;
    }
    return paths;
}

// The directories from the mount point down to the process's cgroup: a
// quota on any of them holds for the process. A cgroup outside what the
// mount shows (a container's own view) is taken to be the mount point.
std::vector<fs::path> CgroupChain(const fs::path& root, const CgroupMount& mount, const std::string& cgroup) {
    std::string_view below = cgroup;
    if (mount.root != "/") {
        if (below.starts_with(mount.root) && (below.size() == mount.root.size() || below[mount.root.size()] == '/'))
            below.remove_prefix(mount.root.size());
        else
            below = {};
    }
    std::vector<fs::path> chain{root / fs::path(mount.mountPoint).relative_path()};
    for (std::string_view part : Split(below, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return {chain.front()};
        chain.push_back(chain.back() / part);
    }
    return chain;
}

struct CpuSetFree {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

// 0 when the mask cannot be read.
int AffinityCount() {
    for (std::size_t cpus = CPU_SETSIZE; cpus <= (std::size_t{1} << 20); cpus *= 2) {
        const std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(cpus));
        if (!set) return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        if (sched_getaffinity(0, bytes, set.get()) == 0) return CPU_COUNT_S(bytes, set.get());
        if (errno != EINVAL) return 0;  // EINVAL: the kernel's mask is larger
    }
    return 0;
}

} // namespace

std::optional<int> CgroupCpuQuota(const std::filesystem::path& root) {
    const std::optional<std::string> cgroups = ReadText(root / "proc/self/cgroup");
    const std::optional<std::string> mountinfo = ReadText(root / "proc/self/mountinfo");
    if (!cgroups || !mountinfo) return std::nullopt;
    const CgroupPaths paths = ProcessCgroups(*cgroups);
    std::optional<int> tightest;
    for (const CgroupMount& mount : CgroupMounts(*mountinfo)) {
        const std::optional<std::string>& cgroup = mount.v2 ? paths.v2 : paths.v1Cpu;
        if (!cgroup) continue;
        for (const fs::path& dir : CgroupChain(root, mount, *cgroup)) {
            const std::optional<int> cpus = mount.v2 ? QuotaV2(dir) : QuotaV1(dir);
            if (cpus && (!tightest || *cpus < *tightest)) tightest = cpus;
        }
    }
    return tightest;
}

int AllowedCpuCount() {
    // The quota is set from outside and seldom changes, so it is read once;
    // the mask is the calling thread's and may differ between threads.
    static const std::optional<int> quota = CgroupCpuQuota();
    int cpus = AffinityCount();
    if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
    if (quota) cpus = std::min(cpus <= 0 ? *quota : cpus, *quota);
    return std::max(cpus, 1);
}

} // namespace orvcore::threads
