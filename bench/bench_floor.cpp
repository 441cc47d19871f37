// The machine's floor for a frame request: reading the file through the same
// read path the importer uses (2 MiB reads into a reused buffer) and writing
// one output frame once.
//   bench_floor --file=PATH [--frame-bytes=N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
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

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    size_t frameBytes = 0;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--file=", 0) == 0) files.push_back(a.substr(7));
        else if (a.rfind("--frame-bytes=", 0) == 0) frameBytes = std::stoull(a.substr(14));
        else rest.push_back(argv[i]);
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const auto& f : files) {
        benchmark::RegisterBenchmark(("read/" + f).c_str(), ReadFile, f)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("read_all_cores/" + f).c_str(), ReadFile, f)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(cores);
    }
    if (frameBytes)
        benchmark::RegisterBenchmark(("write_frame/" + std::to_string(frameBytes)).c_str(), WriteFrame, frameBytes)
            ->Unit(benchmark::kMillisecond);
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
