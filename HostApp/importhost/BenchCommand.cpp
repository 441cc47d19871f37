// importhost bench: how fast the importer delivers a clip's frame on this
// machine, requested from several host threads at once.
#include "Commands.h"

#include "hostlib/ClipSession.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ResultText.h"
#include "orvcore/threads/HostSettings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fmt/core.h>
#include <thread>
#include <vector>

namespace {

struct BenchArgs {
    std::string input;
    std::string layout;
    int frames = 100;
    int threads = 0;
    int executorLimit = -1;
};

int RunBench(const AppContext& ctx, const BenchArgs& a) {
    // Executors take their limit when the clip's instance is made.
    if (a.executorLimit >= 0) orvcore::threads::SetExecutorConcurrencyLimit(a.executorLimit);
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return 1;
    // Two host threads by default: reading is serialised across requests, so
    // one frame reads while the other converts; more threads only add frames
    // held in memory.
    const int threads = a.threads > 0 ? a.threads : std::min(2, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

    // One clip per host thread, as a host with the clip open in several
    // places would have.
    std::vector<hostlib::ClipSession> sessions;
    for (int t = 0; t < threads; ++t) {
        sessions.push_back(hostlib::OpenClipSession(plugin, a.input));
        const auto& s = sessions.back();
        if (!s.Opened() || s.clipInfoResult != 0) {
            const int32_t code = s.Opened() ? s.clipInfoResult : s.openResult;
            fmt::print(stderr, "importhost: {}: {} (code {})\n", a.input, hostlib::ResultText(code), code);
            return 1;
        }
    }
    // --layout measures that layout's kernels even where the settings would
    // not offer it (the importer serves every layout); the report says so.
    const std::vector<uint32_t> offered = hostlib::OfferedLayouts(*sessions[0].clip, sessions[0].clip->Settings());
    if (a.layout.empty() && offered.empty()) {
        fmt::print(stderr, "importhost: {}: the importer offers no layout for the clip\n", a.input);
        return 1;
    }
    const uint32_t layout =
        a.layout.empty() ? offered.front() : static_cast<uint32_t>(hostlib::FindLayout(a.layout)->layout);
    const bool isOffered = std::find(offered.begin(), offered.end(), layout) != offered.end();
    const auto* info = hostlib::FindLayout(layout);
    int32_t width = 0, height = 0;
    sessions[0].clip->GetFrameSize(width, height);

    std::atomic<int> next{0};
    std::atomic<int32_t> failure{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            hostlib::Clip& clip = *sessions[static_cast<std::size_t>(t)].clip;
            while (next.fetch_add(1) < a.frames) {
                hostlib::FramePtr frame;
                if (const int32_t r = clip.GetSourceFrame(layout, frame); r != 0) failure = r;
            }
        });
    }
    for (auto& th : pool) th.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failure != 0) {
        fmt::print(stderr, "importhost: {}: a frame failed: {} (code {})\n", a.input, hostlib::ResultText(failure),
                   failure.load());
        return 1;
    }
    std::error_code ec;
    const double inBytes = static_cast<double>(std::filesystem::file_size(a.input, ec));
    const double outBytes = static_cast<double>(width) * height * (info ? info->bytesPerPixel : 0);
    const double fps = a.frames / seconds;
    fmt::print("{}: {} x {}, {} frames as {}{} from {} host threads in {:.3f} s\n", a.input, width, height, a.frames,
               hostlib::LayoutName(layout), isOffered ? "" : " (not offered under the clip's settings)", threads,
               seconds);
    fmt::print("  {:.1f} frames/s, {:.2f} ms per frame, input {:.0f} MB/s, output {:.0f} MB/s\n", fps,
               1000.0 / fps, fps * inBytes / 1e6, fps * outBytes / 1e6);
    return 0;
}

} // namespace

void AddBenchCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto a = std::make_shared<BenchArgs>();
    auto* cmd = app.add_subcommand("bench", "request a clip's frame many times and report the speed");
    cmd->add_option("input", a->input, "DPX or Cineon file")->required();
    cmd->add_option("--layout", a->layout, "frame layout (default: the importer's first offered)")
        ->check(CLI::IsMember({"bgra8", "bgra32f", "bgra15u", "rgb10"}));
    cmd->add_option("--frames", a->frames, "frames to request")->check(CLI::PositiveNumber);
    cmd->add_option("--threads", a->threads, "host threads (default: 2)")->check(CLI::NonNegativeNumber);
    cmd->add_option("--executor-limit", a->executorLimit,
                    "tasks the importer's executors run at once (default: the machine's cores; 0: none)")
        ->check(CLI::NonNegativeNumber);
    cmd->callback([&ctx, &run, a] { run = [&ctx, a] { return RunBench(ctx, *a); }; });
}
