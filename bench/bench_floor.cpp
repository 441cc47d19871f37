// The machine's floor for a frame request: reading the file in 2 MiB reads
// into a reused buffer, on one thread and shared over the CPUs the process
// may use, and writing one output frame once.
//   bench_floor --file=PATH [--frame-bytes=N] [google benchmark flags]
#include "BenchCommandLine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <sched.h>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBand = 2u << 20;

void ReadFile(benchmark::State& state, const std::string& path) {
    std::vector<char> buffer(kBand);
    size_t total = 0;
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        ssize_t n;
        total = 0;
        while ((n = read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<size_t>(n);
        close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void WriteFrame(benchmark::State& state, size_t bytes) {
    std::vector<char> frame(bytes, 1);  // touched once, as a host reusing frame memory has it
    for (auto _ : state) {
        std::memset(frame.data(), static_cast<int>(state.iterations() & 0xFF), frame.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The file read once over `threads` threads started for each pass: thread i
// preads bands i, i + n, ...; the pass ends when the last thread is done.
void ReadFileShared(benchmark::State& state, const std::string& path, int threads) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    const size_t bands = (static_cast<size_t>(size) + kBand - 1) / kBand;
    std::vector<std::vector<char>> buffers(static_cast<size_t>(threads), std::vector<char>(kBand));
    for (auto _ : state) {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (size_t b = static_cast<size_t>(t); b < bands; b += static_cast<size_t>(threads))
                    if (pread(fd, buffers[static_cast<size_t>(t)].data(), kBand, static_cast<off_t>(b * kBand)) < 0)
                        std::abort();
            });
        for (auto& th : pool) th.join();
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// The CPUs this process may run on, not the machine's.
int AllowedCpus() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

// "--frame-bytes=N": N, or nullopt for anything but a whole number.
std::optional<size_t> FrameBytesOf(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
        return std::nullopt;
    return std::stoull(text);
}

void PrintHelp() {
    std::printf("bench_floor: the machine's read and write floor for a frame request (Google Benchmark)\n\n"
                "  --file=PATH        a file to read in 2 MiB bands, on one thread and on all (repeatable)\n"
                "  --frame-bytes=N    a frame of N bytes to write once\n\n");
    benchmark::PrintDefaultHelp();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    size_t frameBytes = 0;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--file=", 0) == 0) {
            files.push_back(a.substr(7));
        } else if (a.rfind("--frame-bytes=", 0) == 0) {
            const auto bytes = FrameBytesOf(a.substr(14));
            if (!bytes) {
                std::fprintf(stderr, "bench_floor: --frame-bytes takes a whole number of bytes, not %s\n",
                             a.substr(14).c_str());
                return 2;
            }
            frameBytes = *bytes;
        } else {
            rest.push_back(argv[i]);
        }
    }
    const int cores = AllowedCpus();
    for (const auto& f : files) {
        benchmark::RegisterBenchmark(("read/" + f).c_str(), ReadFile, f)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("read_all_cores/" + f).c_str(), ReadFileShared, f, cores)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    if (frameBytes)
        benchmark::RegisterBenchmark(("write_frame/" + std::to_string(frameBytes)).c_str(), WriteFrame, frameBytes)
            ->Unit(benchmark::kMillisecond);
    int n = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    if (const auto status = InitializeBenchmarks(n, rest.data(), PrintHelp)) return *status;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
