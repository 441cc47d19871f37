// importhost convert: a clip's frame, or every frame of a shot, to PNG or
// EXR images, or as raw frames to standard output for a pipe.
#include "ClipReport.h"
#include "Commands.h"
#include "outputs/FrameCount.h"
#include "FrameConversion.h"
#include "FramesInFlight.h"
#include "outputs/ImageThere.h"
#include "OutputAlpha.h"
#include "Progress.h"
#include "ProgressTarget.h"
#include "RawStream.h"
#include "farm/RunRecords.h"
#include "outputs/SameFile.h"
#include "SettingsText.h"
#include "ShotInput.h"
#include "hostlib/SettingsSidecar.h"
#include "protocol/Selectors.h"

#include <algorithm>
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
    std::vector<std::string> heldRecordTexts;
    std::vector<HeldRecord> heldRecords;  // a farm task's records as submitted
};

constexpr const char* kStandardOutput = "-";

std::atomic<bool> g_interrupted{false};
std::atomic<int> g_signal{0};  // the first that came

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    g_interrupted.store(true);
}

// Ctrl-C or SIGTERM lets the frames in work finish (each is written whole or
// not at all) and starts no more. A closed pipe is an error to report, not a
// signal.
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
    return fmt::format("{} to {}: missing ({})", job.input, job.lastInput, FrameCount(job.frames));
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
        plugin->Call(SEL_SHUTDOWN, nullptr, nullptr);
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
               FrameCount(convert + skip + refuse + missing), convert, skip, refuse, missing);
    return refuse || missing ? kExitFailed : kExitDone;
}

// Where frames go besides their images: the raw stream on standard output,
// and the progress report.
struct RunOutputs {
    std::unique_ptr<RawStream> stream;
    std::optional<StreamFacts> facts;
    std::FILE* report = nullptr;
};

// false after saying why not.
bool OpenOutputs(const std::shared_ptr<hostlib::Plugin>& plugin, const ConvertArgs& a, const std::vector<Job>& jobs,
                 int threads, int framesInFlight, RunOutputs& o) {
    if (auto pixels = RawPixelsOf(a)) {
        std::string error;
        o.facts = StreamFactsOf(plugin, jobs, error);
        if (!o.facts) {
            fmt::print(stderr, "importhost: {}\n", error);
            return false;
        }
        if (!a.quiet) fmt::print(stderr, "{}\n", StreamLine(*pixels, *o.facts));
        o.stream = std::make_unique<RawStream>(*pixels, o.facts->width, o.facts->height,
                                               2 * static_cast<std::size_t>(framesInFlight), STDOUT_FILENO,
                                               threads / framesInFlight);
    }
    if (!a.progress.empty()) {
        o.report = a.progress == kStandardOutput ? stdout : std::fopen(a.progress.c_str(), "w");
        if (!o.report) {
            fmt::print(stderr, "importhost: {}: cannot write the progress: {}\n", a.progress, std::strerror(errno));
            return false;
        }
    }
    return true;
}

// ", 24.3 fps" for the frames converted; nothing when none were.
std::string FramesPerSecond(uint64_t converted, double seconds) {
    if (converted == 0 || !(seconds > 0)) return {};
    return fmt::format(", {:.1f} fps", static_cast<double>(converted) / seconds);
}

// The settings files the frames on disk read.
std::vector<std::string> SettingsPaths(const std::vector<Job>& jobs) {
    std::vector<std::string> paths;
    for (const Job& job : jobs)
        if (job.exists) paths.push_back(job.settingsPath);
    return paths;
}

uint64_t TotalFrames(const std::vector<Job>& jobs) {
    uint64_t total = 0;
    for (const Job& job : jobs) total += job.frames;
    return total;
}

// One run over the jobs, each done on whichever host thread takes it: its
// line logged in frame order, the counts kept for the summary.
class ConvertRun {
public:
    ConvertRun(std::shared_ptr<hostlib::Plugin> plugin, const ConvertArgs& a, const std::vector<Job>& jobs, bool shot,
               const RunOutputs& outputs)
        : plugin_(std::move(plugin)), answers_(plugin_), a_(a), jobs_(jobs), shot_(shot), stream_(outputs.stream.get()),
          report_(outputs.report), records_(SettingsPaths(jobs), a.heldRecords), total_(TotalFrames(jobs)),
          progress_(total_, shot && !a.quiet && isatty(STDERR_FILENO)), log_(jobs.size(), progress_, a.quiet) {
        if (report_) progress_.ReportTo(report_, outputs.facts ? outputs.facts->rate.fps : 24.0);
        // A frame of the stream is logged once all of it is written, not when it is handed over.
        if (stream_) {
            stream_->OnWritten([this](std::size_t i) {
                std::lock_guard lock(printMutex_);
                log_.Done(i, Arrow(jobs_[i]), false);
            });
            sink_.precisionBits = hostlib::RawPrecisionBits(stream_->Pixels());
        }
    }
    ConvertRun(const ConvertRun&) = delete;
    ConvertRun& operator=(const ConvertRun&) = delete;

    void Do(std::size_t i) {
        const Job& job = jobs_[i];
        if (stream_ && !stream_->WaitForTurn(i, g_interrupted)) return;
        std::string failure, line;
        switch (PlanOf(job, a_)) {
        case Plan::Missing: failure = "missing"; break;  // said by MissingLine
        case Plan::Refuse: failure = fmt::format("{} is there; --no-clobber leaves it", job.target); break;
        case Plan::Skip:
            ++skipped_;
            line = Arrow(job) + " skipped (the image is there)";
            break;
        case Plan::Convert: ConvertOne(i, failure, line); break;
        }
        // A frame that went nowhere leaves its place in the stream.
        if (stream_ && !failure.empty()) stream_->PassOver(i);
        std::lock_guard lock(printMutex_);
        if (!failure.empty()) {
            failed_ += job.frames;
            log_.Done(i, "importhost: " + (job.exists ? fmt::format("{}: {}", job.input, failure) : MissingLine(job)),
                      true);
        } else if (!stream_) {
            log_.Done(i, line, false);
        }
        progress_.Advance(done_ += job.frames);
    }

    // After the last job: the plug-in shut down, the summary, the exit status.
    int Finish() {
        log_.Flush();
        progress_.Finish();
        const std::string reportError = CloseReport();
        plugin_->Call(SEL_SHUTDOWN, nullptr, nullptr);
        if (!reportError.empty())
            fmt::print(stderr, "importhost: {}: cannot write the progress: {}\n", a_.progress, reportError);
        if (stream_ && stream_->Broken()) {
            fmt::print(stderr, "importhost: standard output: {} after {}\n", stream_->Failure(),
                       FrameCount(stream_->FramesWritten()));
            return kExitFailed;
        }
        if (g_interrupted) {
            fmt::print(stderr, "importhost: interrupted; {} not converted{}\n", FrameCount(total_ - done_),
                       stream_ ? "" : " (--skip-existing resumes)");
            PrintChangedRecords();
            return kExitInterrupted;
        }
        // Frames with settings of their own are named even under --quiet, so
        // they never go unnoticed.
        if (shot_ && (!a_.quiet || failed_ || !ownSettings_.empty()))
            fmt::print(stderr, "{}: {} converted, {} skipped, {} failed in {:.2f} s{}\n", FrameCount(total_),
                       done_ - failed_ - skipped_, skipped_.load(), failed_.load(), progress_.Seconds(),
                       FramesPerSecond(done_ - failed_ - skipped_, progress_.Seconds()));
        PrintOwnSettings();
        PrintChangedRecords();
        return failed_ || !reportError.empty() ? kExitFailed : kExitDone;
    }

private:
    void ConvertOne(std::size_t i, std::string& failure, std::string& line) {
        const Job& job = jobs_[i];
        if (failure = records_.Refusal(job.settingsPath); !failure.empty()) return;
        FrameSink placed = sink_;
        if (stream_)
            placed.take = [this, i](const hostlib::Frame& f, std::string& why) { return stream_->Put(i, f, why); };
        ConversionResult r = ConvertFrame(plugin_, answers_, job.input, job.target, a_.options, job.settingsPath,
                                          stream_ ? &placed : nullptr, records_.Of(job.settingsPath));
        if (!r.ok) failure = r.message;
        else line = Arrow(job);
        NoteSettings(job, r.settings);
        if (r.levelsPastFloatRange && !warnedRange_.exchange(true)) {
            std::lock_guard lock(printMutex_);
            progress_.Message(fmt::format("importhost: warning: {}: its conversion takes levels past the float "
                                          "range; they are kept as {:.9g} (the largest float) of their sign",
                                          job.input, std::numeric_limits<float>::max()));
        }
    }

    void NoteSettings(const Job& job, const std::vector<uint8_t>& settings) {
        // Used as stored, but said once per record: it spoils every frame.
        if (const std::string w = a_.options.preset.empty() ? SettingsWarning(settings) : std::string(); !w.empty()) {
            std::lock_guard lock(printMutex_);
            if (warned_.insert(job.settingsPath).second)
                progress_.Message(fmt::format("importhost: warning: {}: its stored settings: {}",
                                              job.ownSettings || !shot_ ? job.input : a_.input, w));
        }
        if (job.ownSettings) {
            std::lock_guard lock(printMutex_);
            ownSettings_[job.number] = settings.empty() ? "" : SettingsName(answers_, settings);
        }
    }

    // What went wrong with the progress report, if anything.
    std::string CloseReport() {
        std::string error = progress_.ReportError();
        if (report_ && report_ != stdout && std::fclose(report_) != 0 && error.empty()) error = std::strerror(errno);
        return error;
    }

    void PrintOwnSettings() const {
        if (ownSettings_.empty()) return;
        std::vector<std::string> named;
        for (const auto& [n, name] : ownSettings_)
            named.push_back(name.empty() ? fmt::format("frame {}", n) : fmt::format("frame {} ({})", n, name));
        // A preset replaces every record for the run: say so, not that they were used.
        if (a_.options.preset.empty())
            fmt::print(stderr, "  with settings of their own: {}\n", fmt::join(named, ", "));
        else
            fmt::print(stderr, "  every frame with --preset {}; settings of their own not used: {}\n",
                       a_.options.preset, fmt::join(named, ", "));
    }

    // Said even under --quiet: frames converted after a save do not have it.
    void PrintChangedRecords() const {
        for (const std::string& path : records_.ChangedSinceRead())
            fmt::print(stderr, "  {} changed during the run; the run kept the record it started with\n", path);
    }

    std::shared_ptr<hostlib::Plugin> plugin_;
    hostlib::importer::DialogAnswers answers_;
    const ConvertArgs& a_;
    const std::vector<Job>& jobs_;
    const bool shot_;
    RawStream* stream_;
    std::FILE* report_;
    const RunRecords records_;
    const uint64_t total_;
    std::atomic<uint64_t> done_{0}, failed_{0}, skipped_{0};
    std::mutex printMutex_;
    std::map<int64_t, std::string> ownSettings_;  // frame: its settings' name; guarded by printMutex_
    std::set<std::string> warned_;                // settings files warned about; guarded by printMutex_
    std::atomic<bool> warnedRange_{false};        // said once a run: levels past the float range
    Progress progress_;
    FrameLog log_;
    FrameSink sink_;
};

int RunJobs(const std::shared_ptr<hostlib::Plugin>& plugin, const ConvertArgs& a, const std::vector<Job>& jobs,
            bool shot) {
    const int threads = a.threads > 0 ? a.threads : DefaultThreads();
    std::string unsized;  // a shot without a frame to size it by is bounded by its threads alone
    const auto first = StreamFactsOf(plugin, jobs, unsized);
    const int inFlight = std::min(FramesInFlight(threads, first ? BytesPerFrameInWork(first->width, first->height) : 0,
                                                 RunMemoryBudget()),
                                  static_cast<int>(std::max<std::size_t>(jobs.size(), 1)));
    RunOutputs outputs;
    if (!OpenOutputs(plugin, a, jobs, threads, inFlight, outputs)) {
        plugin->Call(SEL_SHUTDOWN, nullptr, nullptr);
        return kExitFailed;
    }
    ConvertRun run(plugin, a, jobs, shot, outputs);
    // Cores the frames in work leave idle compress EXR lines.
    hostlib::SetImageEncoderThreads(threads);
    RunParallel(jobs.size(), inFlight, [&run](std::size_t i) { run.Do(i); }, &g_interrupted);
    return run.Finish();
}

int Convert(const AppContext& ctx, const ConvertArgs& a, const std::vector<Job>& jobs, bool shot) {
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return kExitFailed;
    g_interrupted = false;
    g_signal = 0;
    int status;
    {
        SignalGuard guard;
        status = RunJobs(plugin, a, jobs, shot);
    }
    // Cleaned up, the run ends by SIGTERM itself, so whoever started it sees
    // 143 as from any other program; Ctrl-C keeps its 130.
    if (status == kExitInterrupted && g_signal == SIGTERM) {
        std::fflush(nullptr);
        std::signal(SIGTERM, SIG_DFL);
        std::raise(SIGTERM);
    }
    return status;
}

// The folder an output name puts its images in ("." for a bare name).
std::string OutputFolder(const std::string& output) {
    const std::filesystem::path parent = std::filesystem::path(output).parent_path();
    return parent.empty() ? "." : parent.string();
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

std::string CheckRawOutput(const ConvertArgs& a) {
    if (a.options.half) return "--half is for EXR output; raw frames are float with --float";
    if (!a.compression.empty()) return "--compression is for EXR output";
    if (a.rawFloat && a.options.depth != 0) return "--float and --depth exclude each other";
    if (a.skipExisting || a.noClobber) return "--skip-existing and --no-clobber are for images, not standard output";
    if (a.progress == kStandardOutput)
        return "--progress - would mix with the frames on standard output; give it a file";
    return {};
}

// The output's name pattern into out, the compression into a.
std::string CheckImageOutput(ConvertArgs& a, const ShotInput& in, std::optional<hostlib::SequencePattern>& out) {
    std::string error;
    out = hostlib::ParseSequencePattern(a.output, error);
    if (!error.empty()) return error;
    const hostlib::ImageKind kind = hostlib::ImageKindFor(a.output);
    if (kind == hostlib::ImageKind::Unknown)
        return fmt::format("the output {} must end in .png or .exr, or be - for raw frames on standard output",
                           a.output);
    if (a.options.depth != 0 && kind != hostlib::ImageKind::PNG) return "--depth is for PNG output and raw frames";
    if (a.options.half && kind != hostlib::ImageKind::EXR) return "--half is for EXR output";
    if (!a.compression.empty()) {
        if (kind != hostlib::ImageKind::EXR) return "--compression is for EXR output";
        const auto compression = hostlib::ParseExrCompression(a.compression, error);
        if (!compression) return error;
        a.options.compression = *compression;
    }
    if (a.rawFloat) return "--float is for raw frames on standard output (-); EXR is float already";
    if (in.IsSequence() != out.has_value())
        return "a shot converts to a name with a frame number (out.######.png), a single file to a plain name";
    return out ? CheckOutputRange(in, *out) : std::string();
}

// The frames present and the runs of missing numbers, in frame order. A
// frame whose input is its output stops the plan: its name in clash.
std::vector<Job> PlanJobs(const ShotInput& in, const ConvertArgs& a, const std::optional<hostlib::SequencePattern>& out,
                          bool raw, std::string& clash) {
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
        if (!job.target.empty() && SameFile(job.input, job.target)) {
            clash = job.input;
            return jobs;
        }
        jobs.push_back(std::move(job));
    }
    addMissingBefore(std::numeric_limits<int64_t>::max());
    return jobs;
}

// Every image goes into one folder: checked once, not frame by frame. false
// after saying what is wrong with it.
bool OutputFolderIsThere(const std::string& output) {
    const std::string folder = OutputFolder(output);
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    fmt::print(stderr, "importhost: {}: the output folder {}\n", folder,
               std::filesystem::exists(folder, ec) ? "is not a folder" : "does not exist");
    return false;
}

int RunConvert(const CLI::App& cmd, const AppContext& ctx, ConvertArgs a) {
    ShotInput in = ResolveShotInput(a.input, a.frames);
    if (!in.error.empty()) return UsageError(cmd, in.error);
    for (const std::string& text : a.heldRecordTexts) {
        std::string error;
        const auto held = ParseHeldRecord(text, error);
        if (!held) return UsageError(cmd, error);
        a.heldRecords.push_back(*held);
    }
    const bool raw = a.output == kStandardOutput;
    if (a.skipExisting && a.noClobber)
        return UsageError(cmd, "--skip-existing and --no-clobber exclude each other: one skips an image that is "
                               "there, the other refuses it");
    std::optional<hostlib::SequencePattern> out;
    if (raw) {
        if (const std::string refused = CheckRawOutput(a); !refused.empty()) return UsageError(cmd, refused);
        // Megabytes of binary frames would garble the terminal; --dry-run writes only its listing.
        if (!a.dryRun && ::isatty(STDOUT_FILENO)) {
            fmt::print(stderr, "importhost: raw frames are not written to a terminal: pipe them into a program "
                               "(| ffmpeg -f rawvideo ...) or redirect them to a file\n");
            return kExitUsage;
        }
    } else if (const std::string refused = CheckImageOutput(a, in, out); !refused.empty()) {
        return UsageError(cmd, refused);
    }
    std::string clash;
    const std::vector<Job> jobs = PlanJobs(in, a, out, raw, clash);
    if (!clash.empty()) return UsageError(cmd, fmt::format("{} is both input and output", clash));
    if (!a.progress.empty() && a.progress != kStandardOutput) {
        if (const std::string used = ProgressClash(a.progress, FilesOf(jobs, raw)); !used.empty())
            return UsageError(cmd, fmt::format("--progress {} is {}; give the progress a file of its own", a.progress,
                                               used));
    }
    if (!raw && !OutputFolderIsThere(a.output)) return kExitUsage;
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
                                "quality, 0 to {} (45 by default)",
                                hostlib::ExrCompressionChoices(), hostlib::kMostDwaQuality));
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
    // Given by a farm task's script, not by people.
    cmd->add_option("--held-record", a->heldRecordTexts)->group("")->expected(1)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
    cmd->callback([cmd, &ctx, &run, a] {
        // The check at a frame's start can be overtaken by another run: the
        // final rename refuses to replace as well.
        a->options.keepExisting = a->noClobber;
        run = [cmd, &ctx, a] { return RunConvert(*cmd, ctx, *a); };
    });
}
