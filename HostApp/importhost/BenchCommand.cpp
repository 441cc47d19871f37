// importhost bench: how fast the importer delivers frames on this machine,
// requested from several host threads at once: a clip's frame many times, or
// the frames of a shot, each opened as a host opens it.
#include "Commands.h"
#include "ShotInput.h"

#include "hostlib/ClipSession.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ResultText.h"
#include "orvcore/threads/HostSettings.h"
#include "orvcore/threads/ProcessCpus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
// 2 MiB bands with positional reads on `threads` threads, each band's thread
// also writing its share of a frame of frameBytes. Seconds per frame, the
// best of a few runs; negative when the file cannot be read.
double ReadWriteFloor(const std::string& path, std::size_t frameBytes, int threads) {
    constexpr std::size_t kBand = 2u << 20;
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
                    std::memset(frame.data() + from, buffer[0], std::min(frameBytes - from, frameShare));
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
    return fmt::format("{} (code {})", hostlib::ResultText(s.clipInfoResult), s.clipInfoResult);
}

int RunBench(const CLI::App& cmd, const AppContext& ctx, const BenchArgs& a) {
    ShotInput in = ResolveShotInput(a.input, {});
    if (!in.error.empty()) return UsageError(cmd, in.error);
    std::vector<std::string> files;
    for (const auto& f : in.frames)
        if (f.exists || !in.IsSequence()) files.push_back(f.path);
    if (files.empty()) {
        fmt::print(stderr, "importhost: {}: no frames found\n", a.input);
        return kExitFailed;
    }
    // Executors take their limit when the clip's instance is made.
    if (a.executorLimit >= 0) orvcore::threads::SetExecutorConcurrencyLimit(a.executorLimit);
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return kExitFailed;
    // Two host threads by default: reading is serialised across requests, so
    // one frame reads while the other converts; more threads only add frames
    // held in memory.
    const int threads = a.threads > 0 ? a.threads : std::min(2, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const int requests = a.frames > 0 ? a.frames : in.IsSequence() ? static_cast<int>(files.size()) : 100;

    // A clip is open once per host thread, as a host with the clip open in
    // several places would have it; a shot's frames are opened as they come.
    std::vector<hostlib::ClipSession> sessions;
    for (int t = 0; t < (in.IsSequence() ? 1 : threads); ++t) {
        sessions.push_back(hostlib::OpenClipSession(plugin, files[0]));
        const auto& s = sessions.back();
        if (!s.Opened() || s.clipInfoResult != 0) {
            fmt::print(stderr, "importhost: {}: {}\n", files[0], OpenFailure(s));
            return kExitFailed;
        }
    }
    // --layout measures that layout's kernels even where the settings would
    // not offer it (the importer serves every layout); the report says so.
    const std::vector<uint32_t> offered = hostlib::OfferedLayouts(*sessions[0].clip, sessions[0].clip->Settings());
    if (a.layout.empty() && offered.empty()) {
        fmt::print(stderr, "importhost: {}: the importer offers no layout for the clip\n", files[0]);
        return kExitFailed;
    }
    const uint32_t layout =
        a.layout.empty() ? offered.front() : static_cast<uint32_t>(hostlib::FindLayout(a.layout)->layout);
    const bool isOffered = std::find(offered.begin(), offered.end(), layout) != offered.end();
    const auto* info = hostlib::FindLayout(layout);
    int32_t width = 0, height = 0;
    sessions[0].clip->GetFrameSize(width, height);
    if (in.IsSequence()) sessions.clear();
    // The floor first, so its buffers are gone before any frame is made and
    // the peak memory of the run is that of the frames.
    const int cpus = orvcore::threads::AllowedCpuCount();
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * (info ? info->bytesPerPixel : 0);
    const double floorSeconds = requests > 1 ? ReadWriteFloor(files[0], frameBytes, cpus) : -1;
    std::error_code sizeError;
    const auto firstFileBytes = std::filesystem::file_size(files[0], sizeError);
    const double bandwidthSeconds =
        requests > 1 && !sizeError
            ? BandwidthFloor(static_cast<double>(firstFileBytes), static_cast<double>(frameBytes), cpus)
            : -1;

    std::atomic<int> next{0};
    // When each request came back: the first frame (tables built, buffers
    // new) is told apart from the steady state.
    std::vector<std::chrono::steady_clock::time_point> finished(static_cast<std::size_t>(requests));
    std::mutex failureMutex;
    std::string failure;  // the first, guarded by failureMutex
    auto fail = [&](const std::string& what) {
        std::lock_guard lock(failureMutex);
        if (failure.empty()) failure = what;
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int k; (k = next.fetch_add(1)) < requests;) {
                hostlib::FramePtr frame;
                if (!in.IsSequence()) {
                    if (const int32_t r = sessions[static_cast<std::size_t>(t)].clip->GetSourceFrame(layout, frame); r != 0)
                        fail(fmt::format("{}: a frame failed: {} (code {})", files[0], hostlib::ResultText(r), r));
                    finished[static_cast<std::size_t>(k)] = std::chrono::steady_clock::now();
                    continue;
                }
                const std::string& file = files[static_cast<std::size_t>(k) % files.size()];
                auto s = hostlib::OpenClipSession(plugin, file);
                if (!s.Opened() || s.clipInfoResult != 0) {
                    fail(fmt::format("{}: {}", file, OpenFailure(s)));
                } else if (const int32_t r = s.clip->GetSourceFrame(layout, frame); r != 0) {
                    fail(fmt::format("{}: the frame failed: {} (code {})", file, hostlib::ResultText(r), r));
                }
                finished[static_cast<std::size_t>(k)] = std::chrono::steady_clock::now();
            }
        });
    }
    for (auto& th : pool) th.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!failure.empty()) {
        fmt::print(stderr, "importhost: {}\n", failure);
        return kExitFailed;
    }
    double inBytes = 0;
    for (const auto& f : files) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(f, ec);
        if (!ec) inBytes += static_cast<double>(size);
    }
    inBytes /= static_cast<double>(files.size());
    const double outBytes = static_cast<double>(width) * height * (info ? info->bytesPerPixel : 0);
    const double fps = requests / seconds;
    const std::string source =
        in.IsSequence() ? fmt::format(" of {} file{}", files.size(), files.size() == 1 ? "" : "s") : "";
    fmt::print("{}: {} x {}, {} frame{}{} as {}{} from {} host thread{} in {:.3f} s\n", a.input, width, height,
               requests, requests == 1 ? "" : "s", source, hostlib::LayoutName(layout),
               isOffered ? "" : " (not offered under the clip's settings)", threads, threads == 1 ? "" : "s", seconds);
    fmt::print("  {:.1f} frames/s, {:.2f} ms per frame, input {:.0f} MB/s, output {:.0f} MB/s\n", fps,
               1000.0 / fps, fps * inBytes / 1e6, fps * outBytes / 1e6);
    std::sort(finished.begin(), finished.end());
    const double firstMs = std::chrono::duration<double, std::milli>(finished.front() - start).count();
    if (requests > 1) {
        const double steadyMs =
            std::chrono::duration<double, std::milli>(finished.back() - finished.front()).count() / (requests - 1);
        fmt::print("  steady state: {:.2f} ms per frame, {:.1f} frames/s (first frame {:.2f} ms), {} CPU{} allowed\n",
                   steadyMs, 1000.0 / steadyMs, firstMs, cpus, cpus == 1 ? "" : "s");
        if (const double floor = floorSeconds; floor > 0)
            fmt::print("  read+write floor on {} thread{}: {:.2f} ms per frame; steady state / floor {:.2f}x\n", cpus,
                       cpus == 1 ? "" : "s", floor * 1000.0, steadyMs / (floor * 1000.0));
        if (const double floor = bandwidthSeconds; floor > 0) {
            fmt::print("  bandwidth floor on {} thread{} (file + frame at the copy bandwidth): {:.2f} ms per frame; "
                       "steady state / floor {:.2f}x\n",
                       cpus, cpus == 1 ? "" : "s", floor * 1000.0, steadyMs / (floor * 1000.0));
            const double best = floorSeconds > 0 ? std::min(floorSeconds, floor) : floor;
            fmt::print("  steady state / best floor {:.2f}x\n", steadyMs / (best * 1000.0));
        }
    } else {
        fmt::print("  first frame {:.2f} ms, {} CPU{} allowed\n", firstMs, cpus, cpus == 1 ? "" : "s");
    }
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
