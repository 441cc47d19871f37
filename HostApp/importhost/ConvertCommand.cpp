// importhost convert: a clip's frame, or every frame of a shot, to PNG or
// EXR images, or as raw frames to standard output for a pipe.
#include "ClipReport.h"
#include "Commands.h"
#include "FrameConversion.h"
#include "OutputAlpha.h"
#include "Progress.h"
#include "ProgressTarget.h"
#include "RawStream.h"
#include "SettingsText.h"
#include "ShotInput.h"
#include "hostlib/SettingsSidecar.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fmt/core.h>
#include <fmt/ranges.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unistd.h>

namespace {

struct ConvertArgs {
    std::string input, output, frames, progress, compression;
    ConversionOptions options;
    int threads = 0;
    bool quiet = false;
    bool skipExisting = false;
    bool noClobber = false;
    bool dryRun = false;
    bool rawFloat = false;
    std::string alpha = "auto";  // auto: RGBA when the clip or shot has alpha; on; off
};

constexpr const char* kStandardOutput = "-";

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

// Ctrl-C lets the frames in work finish (each is written whole or not at all)
// and starts no more. A closed pipe is an error to report, not a signal.
class SignalGuard {
public:
    SignalGuard() {
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &oldPipe_);
    }
    ~SignalGuard() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
    }

private:
    struct sigaction oldInt_ {}, oldTerm_ {}, oldPipe_ {};
};

std::string Frames(uint64_t n) { return fmt::format("{} frame{}", n, n == 1 ? "" : "s"); }

// One frame of the run, where it is read from and written to; or a run of
// numbers without a file, reported as one.
struct Job {
    int64_t number = 0;
    std::string input;
    bool exists = false;
    std::string target;  // empty for the raw stream
    std::string settingsPath;
    bool ownSettings = false;
    uint64_t frames = 1;     // numbers the job stands for: more for a missing run
    std::string lastInput;   // a missing run's last file name, without its folder
};

// An image already there counts as done only when it holds something: a
// zero-byte file is a run's leftover.
bool HasImage(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0 && !ec;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// What happens to a job before any conversion: converted, skipped (its image
// is there), refused (--no-clobber) or missing.
enum class Plan { Convert, Skip, Refuse, Missing };

Plan PlanOf(const Job& job, const ConvertArgs& a) {
    if (!job.exists) return Plan::Missing;
    if (job.target.empty()) return Plan::Convert;
    if (a.skipExisting && HasImage(job.target)) return Plan::Skip;
    if (a.noClobber && Exists(job.target)) return Plan::Refuse;
    return Plan::Convert;
}

std::string MissingLine(const Job& job) {
    if (job.frames == 1) return fmt::format("{}: missing", job.input);
    return fmt::format("{} to {}: missing ({})", job.input, job.lastInput, Frames(job.frames));
}

std::string Arrow(const Job& job) {
    return fmt::format("{} -> {}", job.input, job.target.empty() ? "standard output" : job.target);
}

// Per-frame lines on standard error in frame order, whichever thread
// finishes first; the summary comes after the last of them.
class FrameLog {
public:
    FrameLog(std::size_t count, Progress& progress, bool quiet) : lines_(count), progress_(progress), quiet_(quiet) {}

    // line empty: nothing to say for the frame.
    void Done(std::size_t i, std::string line, bool failure) {
        lines_[i] = Line{std::move(line), failure, true};
        while (next_ < lines_.size() && lines_[next_].done) Print(lines_[next_++]);
    }
    // After an interrupt: the frames that did finish, still in order.
    void Flush() {
        for (; next_ < lines_.size(); ++next_)
            if (lines_[next_].done) Print(lines_[next_]);
    }

private:
    struct Line {
        std::string text;
        bool failure = false;
        bool done = false;
    };
    void Print(const Line& l) {
        if (l.text.empty()) return;
        // With a bar on the terminal, only failures go above it.
        if (l.failure) progress_.Message(l.text);
        else if (!quiet_ && !progress_.Enabled()) fmt::print(stderr, "{}\n", l.text);
    }
    std::vector<Line> lines_;
    std::size_t next_ = 0;
    Progress& progress_;
    bool quiet_;
};

std::optional<hostlib::RawPixels> RawPixelsOf(const ConvertArgs& a) {
    if (a.output != kStandardOutput) return std::nullopt;
    return hostlib::RawPixelsFor(a.options.depth == 8 ? 8 : 16, a.rawFloat, a.options.alpha);
}

// What the stream's reader is told, from the first frame on disk.
struct StreamFacts {
    int width = 0, height = 0;
    StreamRate rate;
};

std::optional<StreamFacts> StreamFactsOf(const std::shared_ptr<hostlib::Plugin>& plugin, const std::vector<Job>& jobs,
                                         std::string& error) {
    for (const Job& job : jobs) {
        if (!job.exists) continue;
        InspectOptions o;
        o.settingsPath = job.settingsPath;
        ClipReport r = InspectClip(plugin, job.input, o);
        if (!r.Ok() || r.clipInfoResult != 0 || r.width <= 0 || r.height <= 0) {
            error = fmt::format("{}: {}", job.input, r.Ok() ? "cannot be decoded, so the stream has no size" : r.error);
            return std::nullopt;
        }
        return StreamFacts{r.width, r.height, r.Rate()};
    }
    error = "no frame on disk to take the stream's size from";
    return std::nullopt;
}

std::string StreamLine(hostlib::RawPixels pixels, const StreamFacts& s) {
    return fmt::format("stream: ffmpeg {} -i -{}", fmt::join(FfmpegInputArgs(pixels, s.width, s.height, s.rate), " "),
                       s.rate.assumed ? " (no frame rate in the file; 24 assumed)" : "");
}

int DryRun(const AppContext& ctx, const ConvertArgs& a, const std::vector<Job>& jobs) {
    uint64_t convert = 0, skip = 0, refuse = 0, missing = 0;
    if (auto pixels = RawPixelsOf(a)) {
        auto plugin = ctx.LoadPlugin();
        if (!plugin) return kExitFailed;
        std::string error;
        auto facts = StreamFactsOf(plugin, jobs, error);
        plugin->Call(1, nullptr, nullptr);
        if (!facts) {
            fmt::print(stderr, "importhost: {}\n", error);
            return kExitFailed;
        }
        fmt::print("{}\n", StreamLine(*pixels, *facts));
    }
    for (const Job& job : jobs) {
        switch (PlanOf(job, a)) {
        case Plan::Convert:
            ++convert;
            fmt::print("{}{}\n", Arrow(job), !job.target.empty() && Exists(job.target) ? " (replaces the file there)" : "");
            break;
        case Plan::Skip:
            ++skip;
            fmt::print("{} skipped (the image is there)\n", Arrow(job));
            break;
        case Plan::Refuse:
            ++refuse;
            fmt::print("{} refused (the file is there; --no-clobber)\n", Arrow(job));
            break;
        case Plan::Missing:
            missing += job.frames;
            fmt::print("{}\n", MissingLine(job));
            break;
        }
    }
    fmt::print(stderr, "dry run, nothing read or written: {}: {} to convert, {} skipped, {} refused, {} missing\n",
               Frames(convert + skip + refuse + missing), convert, skip, refuse, missing);
    return refuse || missing ? kExitFailed : kExitDone;
}

int Convert(const AppContext& ctx, const ConvertArgs& a, const std::vector<Job>& jobs, bool shot) {
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return kExitFailed;
    hostlib::importer::DialogAnswers answers(plugin);

    SignalGuard guard;
    g_interrupted = false;
    const int threads = a.threads > 0 ? a.threads : DefaultThreads();
    std::unique_ptr<RawStream> stream;
    std::optional<StreamFacts> facts;
    if (auto pixels = RawPixelsOf(a)) {
        std::string error;
        facts = StreamFactsOf(plugin, jobs, error);
        if (!facts) {
            fmt::print(stderr, "importhost: {}\n", error);
            plugin->Call(1, nullptr, nullptr);
            return kExitFailed;
        }
        if (!a.quiet) fmt::print(stderr, "{}\n", StreamLine(*pixels, *facts));
        stream = std::make_unique<RawStream>(*pixels, facts->width, facts->height, 2 * static_cast<std::size_t>(threads),
                                             STDOUT_FILENO);
    }

    std::FILE* report = nullptr;
    if (!a.progress.empty()) {
        report = a.progress == kStandardOutput ? stdout : std::fopen(a.progress.c_str(), "w");
        if (!report) {
            fmt::print(stderr, "importhost: {}: cannot write the progress: {}\n", a.progress, std::strerror(errno));
            plugin->Call(1, nullptr, nullptr);
            return kExitFailed;
        }
    }
    uint64_t total = 0;
    for (const Job& job : jobs) total += job.frames;
    std::atomic<uint64_t> done{0}, failed{0}, skipped{0};
    std::mutex printMutex;
    std::map<int64_t, std::string> ownSettings;  // frame: its settings' name; guarded by printMutex
    std::set<std::string> warned;                // settings files warned about; guarded by printMutex
    Progress progress(total, shot && !a.quiet && isatty(STDERR_FILENO));
    if (report) progress.ReportTo(report, facts ? facts->rate.fps : 24.0);
    FrameLog log(jobs.size(), progress, a.quiet);
    // A frame of the stream is logged once all of it is written, not when it is handed over.
    if (stream)
        stream->OnWritten([&](std::size_t i) {
            std::lock_guard lock(printMutex);
            log.Done(i, Arrow(jobs[i]), false);
        });

    FrameSink sink;
    if (stream) sink.precisionBits = hostlib::RawPrecisionBits(stream->Pixels());

    auto convert = [&](std::size_t i) {
        const Job& job = jobs[i];
        if (stream && !stream->WaitForTurn(i, g_interrupted)) return;
        std::string failure, line;
        switch (PlanOf(job, a)) {
        case Plan::Missing: failure = "missing"; break;  // said by MissingLine
        case Plan::Refuse: failure = fmt::format("{} is there; --no-clobber leaves it", job.target); break;
        case Plan::Skip:
            ++skipped;
            line = Arrow(job) + " skipped (the image is there)";
            break;
        case Plan::Convert: {
            FrameSink placed = sink;
            if (stream) placed.take = [&](const hostlib::Frame& f, std::string& why) { return stream->Put(i, f, why); };
            ConversionResult r = ConvertFrame(plugin, answers, job.input, job.target, a.options, job.settingsPath,
                                              stream ? &placed : nullptr);
            if (!r.ok) failure = r.message;
            else line = Arrow(job);
            // Used as stored, but said once per record: it spoils every frame.
            if (const std::string w = a.options.preset.empty() ? SettingsWarning(r.settings) : std::string();
                !w.empty()) {
                std::lock_guard lock(printMutex);
                if (warned.insert(job.settingsPath).second)
                    progress.Message(fmt::format("importhost: warning: {}: its stored settings: {}",
                                                 job.ownSettings || !shot ? job.input : a.input, w));
            }
            if (job.ownSettings) {
                std::lock_guard lock(printMutex);
                ownSettings[job.number] = r.settings.empty() ? "" : SettingsName(answers, r.settings);
            }
            break;
        }
        }
        // A frame that went nowhere leaves its place in the stream.
        if (stream && !failure.empty()) stream->PassOver(i);
        std::lock_guard lock(printMutex);
        if (!failure.empty()) {
            failed += job.frames;
            log.Done(i, "importhost: " + (job.exists ? fmt::format("{}: {}", job.input, failure) : MissingLine(job)), true);
        } else if (!stream) {
            log.Done(i, line, false);
        }
        progress.Advance(done += job.frames);
    };
    RunParallel(jobs.size(), threads, convert, &g_interrupted);
    log.Flush();
    progress.Finish();
    std::string reportError = progress.ReportError();
    if (report && report != stdout && std::fclose(report) != 0 && reportError.empty()) reportError = std::strerror(errno);
    plugin->Call(1, nullptr, nullptr);
    if (!reportError.empty())
        fmt::print(stderr, "importhost: {}: cannot write the progress: {}\n", a.progress, reportError);

    if (stream && stream->Broken()) {
        fmt::print(stderr, "importhost: standard output: {} after {}\n", stream->Failure(),
                   Frames(stream->FramesWritten()));
        return kExitFailed;
    }
    const uint64_t notDone = total - done;
    if (g_interrupted) {
        fmt::print(stderr, "importhost: interrupted; {} not converted{}\n", Frames(notDone),
                   stream ? "" : " (--skip-existing resumes)");
        return kExitInterrupted;
    }
    // Frames with settings of their own are named even under --quiet, so
    // they never go unnoticed.
    if (shot && (!a.quiet || failed || !ownSettings.empty()))
        fmt::print(stderr, "{}: {} converted, {} skipped, {} failed in {:.2f} s\n", Frames(total),
                   done - failed - skipped, skipped.load(), failed.load(), progress.Seconds());
    if (!ownSettings.empty()) {
        std::vector<std::string> named;
        for (const auto& [n, name] : ownSettings)
            named.push_back(name.empty() ? fmt::format("frame {}", n) : fmt::format("frame {} ({})", n, name));
        // A preset replaces every record for the run: say so, not that they were used.
        if (a.options.preset.empty())
            fmt::print(stderr, "  with settings of their own: {}\n", fmt::join(named, ", "));
        else
            fmt::print(stderr, "  every frame with --preset {}; settings of their own not used: {}\n",
                       a.options.preset, fmt::join(named, ", "));
    }
    return failed || !reportError.empty() ? kExitFailed : kExitDone;
}

// The folder an output name puts its images in ("." for a bare name).
std::string OutputFolder(const std::string& output) {
    const std::filesystem::path parent = std::filesystem::path(output).parent_path();
    return parent.empty() ? "." : parent.string();
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return Exists(a) && Exists(b) && std::filesystem::equivalent(a, b, ec) && !ec;
}

RunFiles FilesOf(const std::vector<Job>& jobs, bool raw) {
    RunFiles files;
    files.rawOnStandardOutput = raw;
    for (const Job& job : jobs) {
        if (!job.exists) continue;
        files.inputs.push_back(job.input);
        files.settings.push_back(hostlib::SidecarPath(job.input));
        if (!job.settingsPath.empty()) files.settings.push_back(job.settingsPath);
        if (!job.target.empty()) files.outputs.push_back(job.target);
    }
    return files;
}

int RunConvert(const CLI::App& cmd, const AppContext& ctx, ConvertArgs a) {
    ShotInput in = ResolveShotInput(a.input, a.frames);
    if (!in.error.empty()) return UsageError(cmd, in.error);
    const bool raw = a.output == kStandardOutput;
    if (a.skipExisting && a.noClobber)
        return UsageError(cmd, "--skip-existing and --no-clobber exclude each other: one skips an image that is "
                               "there, the other refuses it");
    std::optional<hostlib::SequencePattern> out;
    if (raw) {
        if (a.options.half) return UsageError(cmd, "--half is for EXR output; raw frames are float with --float");
        if (!a.compression.empty()) return UsageError(cmd, "--compression is for EXR output");
        if (a.rawFloat && a.options.depth != 0) return UsageError(cmd, "--float and --depth exclude each other");
        if (a.skipExisting || a.noClobber)
            return UsageError(cmd, "--skip-existing and --no-clobber are for images, not standard output");
        if (a.progress == kStandardOutput)
            return UsageError(cmd, "--progress - would mix with the frames on standard output; give it a file");
        // Megabytes of binary frames would garble the terminal; --dry-run writes only its listing.
        if (!a.dryRun && ::isatty(STDOUT_FILENO)) {
            fmt::print(stderr, "importhost: raw frames are not written to a terminal: pipe them into a program "
                               "(| ffmpeg -f rawvideo ...) or redirect them to a file\n");
            return kExitUsage;
        }
    } else {
        std::string error;
        out = hostlib::ParseSequencePattern(a.output, error);
        if (!error.empty()) return UsageError(cmd, error);
        const hostlib::ImageKind kind = hostlib::ImageKindFor(a.output);
        if (kind == hostlib::ImageKind::Unknown)
            return UsageError(cmd, fmt::format("the output {} must end in .png or .exr, or be - for raw frames on "
                                               "standard output", a.output));
        if (a.options.depth != 0 && kind != hostlib::ImageKind::PNG)
            return UsageError(cmd, "--depth is for PNG output and raw frames");
        if (a.options.half && kind != hostlib::ImageKind::EXR) return UsageError(cmd, "--half is for EXR output");
        if (!a.compression.empty()) {
            if (kind != hostlib::ImageKind::EXR) return UsageError(cmd, "--compression is for EXR output");
            const auto compression = hostlib::ParseExrCompression(a.compression, error);
            if (!compression) return UsageError(cmd, error);
            a.options.compression = *compression;
        }
        if (a.rawFloat) return UsageError(cmd, "--float is for raw frames on standard output (-); EXR is float already");
        if (in.IsSequence() != out.has_value())
            return UsageError(cmd, "a shot converts to a name with a frame number (out.######.png), a single file to "
                                   "a plain name");
    }

    // The frames present and the runs of missing numbers, in frame order.
    std::vector<Job> jobs;
    auto run = in.span.missing.begin();
    auto addMissingBefore = [&](int64_t number) {
        for (; run != in.span.missing.end() && run->first < number; ++run) {
            Job gap;
            gap.number = run->first;
            gap.input = in.NameOf(run->first);
            gap.lastInput = std::filesystem::path(in.NameOf(run->last)).filename().string();
            gap.frames = static_cast<uint64_t>((run->last - run->first) / in.span.step) + 1;
            jobs.push_back(std::move(gap));
        }
    };
    for (std::size_t i = 0; i < in.frames.size(); ++i) {
        const auto& f = in.frames[i];
        addMissingBefore(f.number);
        Job job;
        job.number = f.number;
        job.input = f.path;
        job.exists = f.exists || !in.IsSequence();
        job.settingsPath = in.SettingsPathOf(i);
        job.ownSettings = in.HasOwnSettings(i);
        if (!raw) job.target = in.IsSequence() ? out->NameOf(f.number) : a.output;
        if (!job.target.empty() && SameFile(job.input, job.target))
            return UsageError(cmd, fmt::format("{} is both input and output", job.input));
        jobs.push_back(std::move(job));
    }
    addMissingBefore(std::numeric_limits<int64_t>::max());
    if (!a.progress.empty() && a.progress != kStandardOutput) {
        if (const std::string clash = ProgressClash(a.progress, FilesOf(jobs, raw)); !clash.empty())
            return UsageError(cmd, fmt::format("--progress {} is {}; give the progress a file of its own", a.progress,
                                               clash));
    }
    // Every image goes into one folder: checked once, not frame by frame.
    if (!raw) {
        const std::string folder = OutputFolder(a.output);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            fmt::print(stderr, "importhost: {}: the output folder {}\n", folder,
                       std::filesystem::exists(folder, ec) ? "is not a folder" : "does not exist");
            return kExitUsage;
        }
    }
    if (jobs.empty()) {
        fmt::print(stderr, "importhost: {}: no frames found\n", a.input);
        return kExitFailed;
    }
    ConvertArgs withAlpha = a;
    const int threads = a.threads > 0 ? a.threads : DefaultThreads();
    withAlpha.options.alpha = a.alpha == "on" || (a.alpha == "auto" && OutputHasAlpha(in, threads));
    if (a.dryRun) return DryRun(ctx, withAlpha, jobs);
    return Convert(ctx, withAlpha, jobs, in.IsSequence());
}

} // namespace

void AddConvertCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto a = std::make_shared<ConvertArgs>();
    auto* cmd = app.add_subcommand("convert", "convert a clip or a shot to RGB images, RGBA for clips with alpha "
                                              "(PNG 16 or 8-bit, EXR float or half), or to raw frames on standard "
                                              "output");
    cmd->add_option("INPUT", a->input, "DPX or Cineon file, or a shot such as shot.######.dpx")->required();
    cmd->add_option("OUTPUT", a->output,
                    "image to write, .png or .exr (for a shot a name such as out.######.png), or - for raw frames "
                    "on standard output (rgb48le; rgb24 with --depth 8; gbrpf32le with --float; with alpha rgba64le, "
                    "rgba, gbrapf32le)")
        ->required();
    cmd->add_option("--layout", a->options.layout,
                    "frame layout to ask for (default: an offered one that keeps the output's precision)")
        ->check(OneOf("--layout", {"bgra8", "bgra32f", "bgra15u", "rgb10"}));
    cmd->add_option("--preset", a->options.preset, "settings preset for this run instead of the stored settings")
        ->check(PresetChoice());
    cmd->add_option("--depth", a->options.depth, "PNG and raw bits per sample (default: 16)")
        ->check(OneOf("--depth", {"8", "16"}));
    cmd->add_flag("--half", a->options.half, "EXR with half-float channels (default: float)");
    cmd->add_option("--compression", a->compression,
                    fmt::format("EXR compression: {} (default: zip); dwaa:QUALITY, dwab:QUALITY set the DWA "
                                "quality (45 by default)",
                                hostlib::ExrCompressionChoices()));
    cmd->add_option("--alpha", a->alpha, "auto: RGBA for a clip or shot with alpha, else RGB (default); on: RGBA, "
                                         "opaque where there is no alpha; off: RGB, alpha dropped")
        ->check(OneOf("--alpha", {"auto", "on", "off"}));
    cmd->add_flag("--float", a->rawFloat, "raw frames as float planes (gbrpf32le; gbrapf32le with alpha)");
    cmd->add_option("--frames", a->frames, "frames of a shot: FIRST-LAST or FIRST-LAST:STEP (default: on disk)");
    cmd->add_option("--threads", a->threads, "host threads (default: the machine's cores)")
        ->check(WholeNumberAtLeast("--threads", 0));
    cmd->add_flag("--quiet", a->quiet, "print only failures");
    cmd->add_flag("--skip-existing", a->skipExisting, "leave images that are there (resumes a run; an empty file "
                                                      "is written again)");
    cmd->add_flag("--no-clobber", a->noClobber, "never replace a file: a frame whose output is there fails");
    cmd->add_flag("--dry-run", a->dryRun, "print what would be read and written, and touch nothing");
    cmd->add_option("--progress", a->progress, "write key=value progress blocks (frame, fps, out_time, "
                                               "progress=continue|end) to FILE, or - for standard output");
    cmd->callback([cmd, &ctx, &run, a] {
        // The check at a frame's start can be overtaken by another run: the
        // final rename refuses to replace as well.
        a->options.keepExisting = a->noClobber;
        run = [cmd, &ctx, a] { return RunConvert(*cmd, ctx, *a); };
    });
}
