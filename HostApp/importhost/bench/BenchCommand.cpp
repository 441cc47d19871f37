// importhost bench: how fast the importer delivers frames on this machine,
// requested from several host threads at once: a clip's frame many times, or
// the frames of a shot, each opened as a host opens it.
#include "Commands.h"
#include "DecodeRefusal.h"
#include "ShotInput.h"

#include "hostlib/importer/ClipOpening.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/FrameStore.h"
#include "hostlib/OfferedLayouts.h"
#include "hostlib/ResultText.h"
#include "hostlib/StreamFill.h"
#include "orvcore/threads/HostSettings.h"
#include "orvcore/threads/ProcessCpus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct BenchArgs {
    std::string input;
    std::string layout;
    int frames = 0;  // 0: 100 for a clip, each frame on disk once for a shot
    int threads = 0;
    int executorLimit = -1;
};

// The machine's floor for a frame of this file and layout: the file read in
// bands of readBytes with positional reads on `threads` threads, each band's
// thread also writing its share of a frame of frameBytes. Seconds per frame,
// the best of a few runs; negative when the file cannot be read.
double ReadWriteFloor(const std::string& path, std::size_t frameBytes, int threads, std::size_t readBytes,
                      bool stream) {
    const std::size_t kBand = readBytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::error_code ec;
    const std::size_t fileBytes = std::filesystem::file_size(path, ec);
    if (ec) {
        ::close(fd);
        return -1;
    }
    const std::size_t bands = std::max<std::size_t>(1, (fileBytes + kBand - 1) / kBand);
    const std::size_t frameShare = (frameBytes + bands - 1) / bands;
    std::vector<char> frame(frameBytes, 1);  // touched once, as a host reusing frame memory has it
    // A thread a frame behind may still write the share the next frame's band
    // takes: one writer of a share at a time.
    std::vector<std::mutex> shareLocks(bands);
    std::vector<std::vector<char>> buffers(static_cast<std::size_t>(threads), std::vector<char>(kBand));
    std::atomic<bool> failed{false};
    // Frames back to back, the bands of the next taken while the last are
    // still read, as a host asking for frames from several threads has it:
    // the floor of the steady state, not of one frame alone.
    constexpr std::size_t kFrames = 12;
    double best = 1e30;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::atomic<std::size_t> next{0};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                char* buffer = buffers[static_cast<std::size_t>(t)].data();
                for (std::size_t k; (k = next.fetch_add(1)) < kFrames * bands;) {
                    const std::size_t b = k % bands;
                    if (::pread(fd, buffer, kBand, static_cast<off_t>(b * kBand)) < 0) failed = true;
                    const std::size_t from = std::min(frameBytes, b * frameShare);
                    std::lock_guard lock(shareLocks[b]);
                    hostlib::FillAsWritten(frame.data() + from, std::min(frameBytes - from, frameShare), buffer[0],
                                           stream);
                }
            });
        for (auto& th : pool) th.join();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames);
    }
    ::close(fd);
    return failed ? -1 : best;
}

// The other floor: the bytes a decode must touch, the file once and the
// frame once, at the copy bandwidth (STREAM's copy: bytes read plus bytes
// written per second) of `threads` threads on buffers past the last-level
// cache. Seconds per frame, the best of a few runs.
double BandwidthFloor(double fileBytes, double frameBytes, int threads) {
    constexpr std::size_t kBytes = std::size_t{40} << 20;  // each way, past the L3 of today's machines
    std::vector<char> from(kBytes, 1), to(kBytes, 2);
    const std::size_t share = (kBytes / static_cast<std::size_t>(threads) + 63) / 64 * 64;
    double best = 1e30;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                const std::size_t first = std::min(kBytes, static_cast<std::size_t>(t) * share);
                std::memcpy(to.data() + first, from.data() + first, std::min(share, kBytes - first));
            });
        for (auto& th : pool) th.join();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double bandwidth = 2.0 * static_cast<double>(kBytes) / best;
    return (fileBytes + frameBytes) / bandwidth;
}

std::string OpenFailure(const hostlib::ClipSession& s) {
    if (!s.Opened()) return s.OpenFailure();
    return DecodeRefusal(s);
}

using Clock = std::chrono::steady_clock;

// What a bench run asks for, settled before any frame is requested.
struct BenchPlan {
    std::vector<std::string> files;  // on disk
    bool shot = false;
    int threads = 0;   // host threads asking
    int requests = 0;
    // A clip is open once per host thread, as a host with the clip open in
    // several places would have it; a shot's frames are opened as they come.
    std::vector<hostlib::ClipSession> sessions;
    uint32_t layout = 0;
    bool offered = false;
    const hostlib::LayoutInfo* info = nullptr;
    int32_t width = 0, height = 0;

    double FrameBytes() const { return static_cast<double>(width) * height * (info ? info->bytesPerPixel : 0); }
};

std::vector<std::string> FilesOnDisk(const ShotInput& in) {
    std::vector<std::string> files;
    for (const auto& f : in.frames)
        if (f.exists || !in.IsSequence()) files.push_back(f.path);
    return files;
}

BenchPlan PlanRequests(const BenchArgs& a, const ShotInput& in, std::vector<std::string> files) {
    BenchPlan p;
    p.files = std::move(files);
    p.shot = in.IsSequence();
    // Two host threads by default: reading is serialised across requests, so
    // one frame reads while the other converts; more threads only add frames
    // held in memory.
    p.threads = a.threads > 0 ? a.threads
                              : std::min(2, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    p.requests = a.frames > 0 ? a.frames : p.shot ? static_cast<int>(p.files.size()) : 100;
    return p;
}

// The sessions, the layout and the frame size, from the first file; false
// after saying why not.
bool OpenFirstFile(const std::shared_ptr<hostlib::Plugin>& plugin, const BenchArgs& a, BenchPlan& p) {
    for (int t = 0; t < (p.shot ? 1 : p.threads); ++t) {
        p.sessions.push_back(hostlib::importer::OpenClipSession(plugin, p.files[0]));
        const auto& s = p.sessions.back();
        if (!s.Opened() || s.clipInfoResult != 0) {
            fmt::print(stderr, "importhost: {}: {}\n", p.files[0], OpenFailure(s));
            return false;
        }
    }
    // --layout measures that layout's kernels even where the settings would
    // not offer it (the importer serves every layout); the report says so.
    const std::vector<uint32_t> offered = hostlib::OfferedLayouts(*p.sessions[0].clip, p.sessions[0].clip->Settings());
    if (a.layout.empty() && offered.empty()) {
        fmt::print(stderr, "importhost: {}: the importer offers no layout for the clip\n", p.files[0]);
        return false;
    }
    p.layout = a.layout.empty() ? offered.front() : static_cast<uint32_t>(hostlib::FindLayout(a.layout)->layout);
    p.offered = std::find(offered.begin(), offered.end(), p.layout) != offered.end();
    p.info = hostlib::FindLayout(p.layout);
    p.sessions[0].clip->GetFrameSize(p.width, p.height);
    if (p.shot) p.sessions.clear();
    return true;
}

// The machine's floors for the first file's frame; negative where not measured.
struct Floors {
    int cpus = 0;
    double readWrite = -1;  // seconds per frame
    double bandwidth = -1;
};

Floors MeasureFloors(const BenchPlan& p) {
    Floors f;
    f.cpus = orvcore::threads::AllowedCpuCount();
    if (p.requests <= 1) return f;
    const std::size_t frameBytes = static_cast<std::size_t>(p.width) * p.height * (p.info ? p.info->bytesPerPixel : 0);
    // The importer's own read sizes: its bands' pieces and its largest bands,
    // and the 2 MiB reads of a plain reader; the best of them.
    const bool stream = p.info && p.info->bytesPerPixel == 16;
    for (const std::size_t readBytes : {std::size_t{256} << 10, std::size_t{1} << 20, std::size_t{2} << 20}) {
        const double floor = ReadWriteFloor(p.files[0], frameBytes, f.cpus, readBytes, stream);
        if (floor >= 0 && (f.readWrite < 0 || floor < f.readWrite)) f.readWrite = floor;
    }
    std::error_code sizeError;
    const auto firstFileBytes = std::filesystem::file_size(p.files[0], sizeError);
    if (!sizeError)
        f.bandwidth = BandwidthFloor(static_cast<double>(firstFileBytes), static_cast<double>(frameBytes), f.cpus);
    return f;
}

// Request k on host thread t: of the clip's session on that thread, or of
// the shot's file for k, opened for it. When it came back into finished;
// what failed, if anything.
std::string RequestFrame(const std::shared_ptr<hostlib::Plugin>& plugin, const BenchPlan& p, int t, int k,
                         Clock::time_point& finished) {
    hostlib::FramePtr frame;
    std::string failure;
    if (!p.shot) {
        if (const int32_t r = p.sessions[static_cast<std::size_t>(t)].clip->GetSourceFrame(p.layout, frame); r != 0)
            failure = fmt::format("{}: a frame failed: {} (code {})", p.files[0], hostlib::ResultText(r), r);
        finished = Clock::now();
        return failure;
    }
    const std::string& file = p.files[static_cast<std::size_t>(k) % p.files.size()];
    auto s = hostlib::importer::OpenClipSession(plugin, file);
    if (!s.Opened() || s.clipInfoResult != 0) {
        failure = fmt::format("{}: {}", file, OpenFailure(s));
    } else if (const int32_t r = s.clip->GetSourceFrame(p.layout, frame); r != 0) {
        failure = fmt::format("{}: the frame failed: {} (code {})", file, hostlib::ResultText(r), r);
    }
    finished = Clock::now();
    return failure;
}

struct Timings {
    Clock::time_point start;
    double seconds = 0;
    // When each request came back, in order: the first frame (tables built,
    // buffers new) is told apart from the steady state.
    std::vector<Clock::time_point> finished;
    // How long each request took from asking to answer, by request: with
    // several threads asking, the first frame's is the one to set beside
    // the steady state's, as the interval between answers is not a latency.
    std::vector<double> latencyMs;
    std::string failure;  // the first
};

Timings RequestFrames(const std::shared_ptr<hostlib::Plugin>& plugin, const BenchPlan& p) {
    Timings tm;
    tm.finished.resize(static_cast<std::size_t>(p.requests));
    tm.latencyMs.resize(static_cast<std::size_t>(p.requests));
    std::atomic<int> next{0};
    std::mutex failureMutex;
    tm.start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < p.threads; ++t) {
        pool.emplace_back([&, t] {
            for (int k; (k = next.fetch_add(1)) < p.requests;) {
                const auto kk = static_cast<std::size_t>(k);
                const Clock::time_point asked = Clock::now();
                const std::string failure = RequestFrame(plugin, p, t, k, tm.finished[kk]);
                tm.latencyMs[kk] = std::chrono::duration<double, std::milli>(tm.finished[kk] - asked).count();
                if (failure.empty()) continue;
                std::lock_guard lock(failureMutex);
                if (tm.failure.empty()) tm.failure = failure;
            }
        });
    }
    for (auto& th : pool) th.join();
    tm.seconds = std::chrono::duration<double>(Clock::now() - tm.start).count();
    std::sort(tm.finished.begin(), tm.finished.end());
    return tm;
}

// The mean size of the files on disk.
double MeanFileBytes(const std::vector<std::string>& files) {
    double bytes = 0;
    for (const auto& f : files) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(f, ec);
        if (!ec) bytes += static_cast<double>(size);
    }
    return bytes / static_cast<double>(files.size());
}

void PrintSpeed(const BenchArgs& a, const BenchPlan& p, const Timings& tm) {
    const double fps = p.requests / tm.seconds;
    const std::string source =
        p.shot ? fmt::format(" of {} file{}", p.files.size(), p.files.size() == 1 ? "" : "s") : "";
    fmt::print("{}: {} x {}, {} frame{}{} as {}{} from {} host thread{} in {:.3f} s\n", a.input, p.width, p.height,
               p.requests, p.requests == 1 ? "" : "s", source, hostlib::LayoutName(p.layout),
               p.offered ? "" : " (not offered under the clip's settings)", p.threads, p.threads == 1 ? "" : "s",
               tm.seconds);
    fmt::print("  {:.1f} frames/s, {:.2f} ms per frame, input {:.0f} MB/s, output {:.0f} MB/s\n", fps, 1000.0 / fps,
               fps * MeanFileBytes(p.files) / 1e6, fps * p.FrameBytes() / 1e6);
}

// The first frame's latency beside the median of the requests made once
// every thread had had its first answer; none when there are no such.
void PrintFirstFrame(const BenchPlan& p, const Timings& tm) {
    if (tm.latencyMs.size() <= static_cast<std::size_t>(p.threads)) return;
    std::vector<double> later(tm.latencyMs.begin() + p.threads, tm.latencyMs.end());
    std::nth_element(later.begin(), later.begin() + static_cast<std::ptrdiff_t>(later.size() / 2), later.end());
    const double median = later[later.size() / 2];
    fmt::print("  first frame's request {:.2f} ms, a steady request's (median) {:.2f} ms: first / steady {:.2f}x\n",
               tm.latencyMs.front(), median, tm.latencyMs.front() / median);
}

void PrintSteadyState(const BenchPlan& p, const Timings& tm, const Floors& f) {
    const double firstMs = std::chrono::duration<double, std::milli>(tm.finished.front() - tm.start).count();
    const char* cpus = f.cpus == 1 ? "" : "s";
    if (p.requests <= 1) {
        fmt::print("  first frame {:.2f} ms, {} CPU{} allowed\n", firstMs, f.cpus, cpus);
        return;
    }
    const double steadyMs =
        std::chrono::duration<double, std::milli>(tm.finished.back() - tm.finished.front()).count() / (p.requests - 1);
    fmt::print("  steady state: {:.2f} ms per frame, {:.1f} frames/s (first frame {:.2f} ms), {} CPU{} allowed\n",
               steadyMs, 1000.0 / steadyMs, firstMs, f.cpus, cpus);
    if (f.readWrite > 0)
        fmt::print("  read+write floor on {} thread{}: {:.2f} ms per frame; steady state / floor {:.2f}x\n", f.cpus,
                   cpus, f.readWrite * 1000.0, steadyMs / (f.readWrite * 1000.0));
    if (f.bandwidth > 0) {
        fmt::print("  bandwidth floor on {} thread{} (file + frame at the copy bandwidth): {:.2f} ms per frame; "
                   "steady state / floor {:.2f}x\n",
                   f.cpus, cpus, f.bandwidth * 1000.0, steadyMs / (f.bandwidth * 1000.0));
        const double best = f.readWrite > 0 ? std::min(f.readWrite, f.bandwidth) : f.bandwidth;
        fmt::print("  steady state / best floor {:.2f}x\n", steadyMs / (best * 1000.0));
    }
}

int RunBench(const CLI::App& cmd, const AppContext& ctx, const BenchArgs& a) {
    ShotInput in = ResolveShotInput(a.input, {});
    if (!in.error.empty()) return UsageError(cmd, in.error);
    std::vector<std::string> files = FilesOnDisk(in);
    if (files.empty()) {
        fmt::print(stderr, "importhost: {}: no frames found\n", a.input);
        return kExitFailed;
    }
    // Executors take their limit when the clip's instance is made.
    if (a.executorLimit >= 0) orvcore::threads::SetExecutorConcurrencyLimit(a.executorLimit);
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return kExitFailed;
    BenchPlan p = PlanRequests(a, in, std::move(files));  // its clips closed before the plug-in is let go
    if (!OpenFirstFile(plugin, a, p)) return kExitFailed;
    // The floors first, so their buffers are gone before any frame is made
    // and the peak memory of the run is that of the frames.
    const Floors floors = MeasureFloors(p);
    // As a host about to play a clip: a frame for each asking thread faulted
    // in beforehand, so no request pays fresh pages.
    hostlib::FrameStore::Get().Prepare({.layout = p.layout, .width = p.width, .height = p.height}, p.threads);
    hostlib::FrameStore::Get().FinishPreparing();
    const Timings tm = RequestFrames(plugin, p);
    if (!tm.failure.empty()) {
        fmt::print(stderr, "importhost: {}\n", tm.failure);
        return kExitFailed;
    }
    PrintSpeed(a, p, tm);
    PrintSteadyState(p, tm, floors);
    PrintFirstFrame(p, tm);
    return kExitDone;
}

} // namespace

void AddBenchCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto a = std::make_shared<BenchArgs>();
    auto* cmd = app.add_subcommand("bench", "request frames many times and report the speed");
    cmd->add_option("INPUT", a->input, "DPX or Cineon file, or a shot such as shot.######.dpx")->required();
    cmd->add_option("--layout", a->layout, "frame layout (default: the importer's first offered)")
        ->check(OneOf("--layout", {"bgra8", "bgra32f", "bgra15u", "rgb10"}));
    cmd->add_option("--frames", a->frames, "frames to request (default: 100 of a clip, each of a shot's once)")
        ->check(WholeNumberAtLeast("--frames", 1));
    cmd->add_option("--threads", a->threads, "host threads (default: 2)")->check(WholeNumberAtLeast("--threads", 0));
    cmd->add_option("--executor-limit", a->executorLimit,
                    "tasks the importer's executors run at once (default: the machine's cores; 0: none)")
        ->check(WholeNumberAtLeast("--executor-limit", 0));
    cmd->callback([cmd, &ctx, &run, a] { run = [cmd, &ctx, a] { return RunBench(*cmd, ctx, *a); }; });
}
