// importhost convert: a clip's frame, or every frame of a shot, to PNG or EXR.
#include "Commands.h"
#include "FrameConversion.h"
#include "Progress.h"
#include "SettingsText.h"
#include "ShotInput.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fmt/core.h>
#include <fmt/ranges.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

struct ConvertArgs {
    std::string input, output, frames;
    ConversionOptions options;
    int threads = 0;
    bool quiet = false;
    bool skipExisting = false;
};

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

// Ctrl-C lets the frames in work finish (each is written whole or not at all)
// and starts no more.
class InterruptGuard {
public:
    InterruptGuard() {
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~InterruptGuard() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {}, oldTerm_ {};
};

int ConvertOne(const AppContext& ctx, const ConvertArgs& a) {
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return 1;
    ConversionResult r = ConvertFrame(plugin, a.input, a.output, a.options);
    plugin->Call(1, nullptr, nullptr);
    if (!r.ok) {
        fmt::print(stderr, "importhost: {}: {}\n", a.input, r.message);
        return 1;
    }
    if (!a.quiet) fmt::print("{} -> {}\n", a.input, a.output);
    return 0;
}

int ConvertShot(const AppContext& ctx, const ConvertArgs& a, const ShotInput& in, const hostlib::SequencePattern& out) {
    if (in.frames.empty()) {
        fmt::print(stderr, "importhost: {}: no frames found\n", a.input);
        return 1;
    }
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return 1;

    std::atomic<std::size_t> done{0}, failed{0}, skipped{0};
    std::mutex printMutex;
    std::map<int64_t, std::string> ownSettings;  // frame: its settings' name; guarded by printMutex
    Progress progress(in.frames.size(), !a.quiet && isatty(STDERR_FILENO));
    InterruptGuard guard;
    g_interrupted = false;

    auto convert = [&](std::size_t i) {
        const auto& f = in.frames[i];
        const std::string target = out.NameOf(f.number);
        std::string failure;
        std::error_code ec;
        if (!f.exists) {
            failure = "missing";
        } else if (a.skipExisting && std::filesystem::exists(target, ec)) {
            ++skipped;
        } else {
            ConversionResult r = ConvertFrame(plugin, f.path, target, a.options, in.SettingsPathOf(i));
            if (!r.ok) failure = r.message;
            if (in.HasOwnSettings(i)) {
                std::lock_guard lock(printMutex);
                ownSettings[f.number] = r.settings.empty() ? "" : SettingsName(r.settings);
            }
        }
        std::lock_guard lock(printMutex);
        if (!failure.empty()) {
            ++failed;
            progress.Message(fmt::format("importhost: {}: {}", f.path, failure));
        } else if (!progress.Enabled() && !a.quiet) {
            fmt::print("{} -> {}\n", f.path, target);
        }
        progress.Advance(++done);
    };
    RunParallel(in.frames.size(), a.threads > 0 ? a.threads : DefaultThreads(), convert, &g_interrupted);
    progress.Finish();
    plugin->Call(1, nullptr, nullptr);

    const std::size_t notDone = in.frames.size() - done;
    if (g_interrupted) {
        fmt::print(stderr, "importhost: interrupted; {} frames not converted (--skip-existing resumes)\n", notDone);
        return 1;
    }
    // Frames with settings of their own are named even under --quiet, so
    // they never go unnoticed.
    if (!a.quiet || failed || !ownSettings.empty())
        fmt::print(stderr, "{} frames: {} converted, {} skipped, {} failed in {:.2f} s\n", in.frames.size(),
                   done - failed - skipped, skipped.load(), failed.load(), progress.Seconds());
    if (!ownSettings.empty()) {
        std::vector<std::string> named;
        for (const auto& [n, name] : ownSettings)
            named.push_back(name.empty() ? fmt::format("frame {}", n) : fmt::format("frame {} ({})", n, name));
        fmt::print(stderr, "  with settings of their own: {}\n", fmt::join(named, ", "));
    }
    return failed ? 1 : 0;
}

int RunConvert(const AppContext& ctx, const ConvertArgs& a) {
    ShotInput in = ResolveShotInput(a.input, a.frames);
    if (!in.error.empty()) {
        fmt::print(stderr, "importhost: {}\n", in.error);
        return 2;
    }
    std::string error;
    auto out = hostlib::ParseSequencePattern(a.output, error);
    if (!error.empty()) {
        fmt::print(stderr, "importhost: {}\n", error);
        return 2;
    }
    const hostlib::ImageKind kind = hostlib::ImageKindFor(a.output);
    if (a.options.depth != 0 && kind != hostlib::ImageKind::PNG) {
        fmt::print(stderr, "importhost: --depth is for PNG output\n");
        return 2;
    }
    if (a.options.half && kind != hostlib::ImageKind::EXR) {
        fmt::print(stderr, "importhost: --half is for EXR output\n");
        return 2;
    }
    if (in.IsSequence() != out.has_value()) {
        fmt::print(stderr, "importhost: a shot converts to a name with a frame number (out.######.png), a single "
                           "file to a plain name\n");
        return 2;
    }
    if (!in.IsSequence()) return ConvertOne(ctx, a);
    return ConvertShot(ctx, a, in, *out);
}

} // namespace

void AddConvertCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto a = std::make_shared<ConvertArgs>();
    auto* cmd = app.add_subcommand("convert",
                                   "convert a clip or a shot to RGB images: PNG (16 or 8-bit) or EXR (float or half)");
    cmd->add_option("input", a->input, "DPX or Cineon file, or a shot such as shot.######.dpx")->required();
    cmd->add_option("output", a->output, "image to write, .png or .exr; for a shot a name such as out.######.png")
        ->required();
    cmd->add_option("--layout", a->options.layout,
                    "frame layout to ask for (default: an offered one that keeps the output's precision)")
        ->check(CLI::IsMember({"bgra8", "bgra32f", "bgra15u", "rgb10"}));
    cmd->add_option("--preset", a->options.preset, "settings preset for this run instead of the stored settings")
        ->check(CLI::IsMember({"standard", "video", "full-range", "over-range"}));
    cmd->add_option("--depth", a->options.depth, "PNG bits per sample (default: 16)")->check(CLI::IsMember({8, 16}));
    cmd->add_flag("--half", a->options.half, "EXR with half-float channels (default: float)");
    cmd->add_option("--frames", a->frames, "frames of a shot: FIRST-LAST or FIRST-LAST:STEP (default: on disk)");
    cmd->add_option("--threads", a->threads, "host threads (default: the machine's cores)")->check(CLI::NonNegativeNumber);
    cmd->add_flag("--quiet", a->quiet, "print only failures");
    cmd->add_flag("--skip-existing", a->skipExisting, "leave frames whose image exists (resumes a run)");
    cmd->callback([&ctx, &run, a] { run = [&ctx, a] { return RunConvert(ctx, *a); }; });
}
