// importhost farm submit: cuts the frames still to convert into chunks and
// submits them as one job array, with a final task that writes a summary.
#include "FarmCommand.h"
#include "JobFiles.h"
#include "JobScript.h"
#include "RecordHash.h"
#include "ShellQuote.h"
#include "SlurmQueue.h"

#include "outputs/FrameCount.h"
#include "outputs/ImageThere.h"
#include "OutputAlpha.h"
#include "outputs/SameFile.h"
#include "ShotInput.h"

#include "hostlib/AtomicFile.h"
#include "hostlib/ImageWriter.h"
#include "hostlib/SettingsSidecar.h"

#include <filesystem>
#include <fmt/core.h>
#include <fmt/ranges.h>
#include <unistd.h>

namespace farm {

namespace {

namespace fs = std::filesystem;

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.string();
}

std::string SelfPath() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// sbatch expands %A, %a, ... in log names; "%%" is a plain '%'.
std::string SlurmFileName(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '%') out += "%%";
        else out += c;
    }
    return out;
}

std::vector<std::string> ConvertOptions(const SubmitArgs& a) {
    std::vector<std::string> o;
    if (!a.layout.empty()) o.insert(o.end(), {"--layout", a.layout});
    if (!a.preset.empty()) o.insert(o.end(), {"--preset", a.preset});
    if (a.depth) o.insert(o.end(), {"--depth", std::to_string(a.depth)});
    if (a.half) o.push_back("--half");
    if (!a.compression.empty()) o.insert(o.end(), {"--compression", a.compression});
    if (a.threads > 0) o.insert(o.end(), {"--threads", std::to_string(a.threads)});
    return o;
}

// The sbatch options both submissions share: the user's after ours, so they
// may add and override, and the ones the job relies on last.
std::vector<std::string> CommonSbatch(const SubmitArgs& a, const std::string& logDir) {
    std::vector<std::string> args{"sbatch", "--parsable", "--job-name=importhost-farm"};
    if (!a.partition.empty()) args.push_back("--partition=" + a.partition);
    if (!a.time.empty()) args.push_back("--time=" + a.time);
    args.insert(args.end(), a.sbatch.begin(), a.sbatch.end());
    args.push_back("--chdir=" + logDir);
    return args;
}

std::vector<std::string> ArraySbatch(const SubmitArgs& a, const std::string& logDir, std::size_t tasks,
                                     const std::string& script) {
    auto args = CommonSbatch(a, logDir);
    args.push_back(fmt::format("--array=0-{}", tasks - 1));
    args.push_back("--output=" + SlurmFileName(logDir) + "/job-%A.task-%a.log");
    args.push_back(script);
    return args;
}

std::vector<std::string> SummarySbatch(const SubmitArgs& a, const std::string& logDir, const std::string& job,
                                       const std::string& script) {
    auto args = CommonSbatch(a, logDir);
    // The final task waits for the array anyway; held too, it would wait for
    // a release nobody knows to give once the array is released.
    std::erase_if(args, [](const std::string& arg) { return arg == "--hold" || arg == "-H"; });
    args.push_back("--job-name=importhost-farm-summary");
    args.push_back("--dependency=afterany:" + job);
    args.push_back("--output=" + SlurmFileName(SummaryLogPath(logDir, job)));
    args.insert(args.end(), {script, "summary", job});
    return args;
}

// Undoes a submission that could not be completed, so no half a job is left;
// but a job that may still exist keeps its script and manifest (farm status
// follows it from them) and is named with the command that cancels it.
class Submission {
public:
    explicit Submission(std::string logDir) : logDir_(std::move(logDir)) {}
    ~Submission() {
        if (!done_) RollBack();
    }
    Submission(const Submission&) = delete;
    Submission& operator=(const Submission&) = delete;

    bool MakeLogDir(std::string& error) { return MakeFolder(logDir_, "log folder", error); }
    // The images' folder, made as the log folder is, so no task fails for it.
    bool MakeOutputFolder(const std::string& folder, std::string& error) {
        return MakeFolder(folder, "output folder", error);
    }
    void Wrote(const std::string& file) { files_.push_back(file); }
    void Renamed(const std::string& from, const std::string& to) {
        for (auto& f : files_)
            if (f == from) f = to;
    }
    void Submitted(const std::string& job) { jobs_.push_back(job); }
    void Keep() { done_ = true; }

    // Cancels the jobs submitted, the last first (the final task would run
    // once the array is gone), and removes the files when all are gone.
    // What became of the jobs, for the message of the failure.
    std::string RollBack() {
        done_ = true;
        std::vector<std::string> cancelled, stuck, why;
        for (auto job = jobs_.rbegin(); job != jobs_.rend(); ++job) {
            const CommandResult r = RunCommand({"scancel", *job});
            // A job Slurm no longer knows has nothing left to cancel.
            if (r.Ok() || (r.ran && r.err.find("Invalid job id") != std::string::npos)) {
                cancelled.push_back(*job);
            } else {
                stuck.push_back(*job);
                why.push_back(r.Why());
            }
        }
        if (!stuck.empty()) {
            std::string kept;
            for (const auto& f : files_) kept += (kept.empty() ? "" : ", ") + Printable(f, 4096);
            return fmt::format("job {} may still be queued, as it could not be cancelled ({}); cancel it with: "
                               "scancel {}{}",
                               fmt::join(stuck, " and "), Printable(fmt::format("{}", fmt::join(why, "; "))),
                               fmt::join(stuck, " "), kept.empty() ? "" : "; its files are kept: " + kept);
        }
        std::error_code ec;
        for (const auto& f : files_) fs::remove(f, ec);
        for (auto d = created_.rbegin(); d != created_.rend(); ++d) fs::remove(*d, ec);  // only when empty
        return cancelled.empty() ? "" : fmt::format("job {} cancelled", fmt::join(cancelled, " and "));
    }

private:
    // The folder and every missing one above it; each made here is removed
    // again, when still empty, unless the submission is kept.
    bool MakeFolder(const std::string& folder, const char* what, std::string& error) {
        std::error_code ec;
        if (fs::is_directory(folder, ec)) return true;
        std::vector<fs::path> missing;  // deepest first
        for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        created_.insert(created_.end(), missing.rbegin(), missing.rend());
        fs::create_directories(folder, ec);
        if (ec) error = fmt::format("{}: cannot make the {}: {}", folder, what, ec.message());
        return !ec;
    }

    std::string logDir_;
    std::vector<std::string> files_;
    std::vector<std::string> jobs_;
    std::vector<fs::path> created_;  // in the order made
    bool done_ = false;
};

// The job sbatch made from `script` (`what` it is, for messages): from its
// answer, or, when it may have submitted one without saying which, looked up
// (any job but `other`). nullopt with what to tell the user, and `mayExist`
// when a job may have been made all the same.
std::optional<std::string> SubmittedJob(const CommandResult& r, const std::string& script, const std::string& other,
                                        const std::string& what, std::string& error, bool& mayExist) {
    mayExist = false;
    if (r.Ok())
        if (auto job = ParsableJobId(r.out)) return job;
    const std::string said = what + ": " + (r.Ok() ? "no job id in its answer: " + Printable(r.out) : r.Why());
    // Refused (an exit status) or never started: no job.
    if (!r.started || r.ran != r.Ok()) {
        error = said;
        return std::nullopt;
    }
    std::string why;
    if (auto job = JobOfScript(script, other, why)) return job;
    if (why.empty()) {
        error = said + "; Slurm lists no job of it";
        return std::nullopt;
    }
    mayExist = true;
    error = fmt::format("{}; a job may have been submitted with the script {}, kept for it (squeue could not be "
                        "asked: {}): squeue --me lists it, scancel JOBID cancels it",
                        said, Printable(script, 4096), Printable(why));
    return std::nullopt;
}

int Fail(const std::string& message) {
    fmt::print(stderr, "importhost: {}\n", message);
    return kExitFailed;
}

// What a submission is made of, settled before anything is written.
struct SubmitPlan {
    std::string shotName, outName, logDir;  // absolute
    ShotInput in;
    std::optional<hostlib::SequencePattern> out;
    int64_t step = 1;
    int64_t present = 0;          // frames on disk
    std::vector<int64_t> needed;  // those of them without an image
    std::vector<RecordAtSubmission> records;
    JobScriptInput job;
    std::string script;
};

// Anything else would land where sbatch takes the batch script.
std::string CheckSbatchOptions(const SubmitArgs& a) {
    for (const std::string& option : a.sbatch)
        if (option.empty() || option[0] != '-')
            return fmt::format("--sbatch takes an sbatch option, as --sbatch=--qos=high; not {}",
                               option.empty() ? std::string("an empty value") : ShellQuote(option));
    return {};
}

std::string CheckOutput(const SubmitArgs& a, const std::string& outName) {
    const hostlib::ImageKind kind = hostlib::ImageKindFor(outName);
    if (kind == hostlib::ImageKind::Unknown) return fmt::format("the output {} must end in .png or .exr", a.output);
    if (a.depth != 0 && kind != hostlib::ImageKind::PNG) return "--depth is for PNG output";
    if (a.half && kind != hostlib::ImageKind::EXR) return "--half is for EXR output";
    if (!a.compression.empty()) {
        if (kind != hostlib::ImageKind::EXR) return "--compression is for EXR output";
        if (std::string error; !hostlib::ParseExrCompression(a.compression, error)) return error;
    }
    return {};
}

std::string CheckLogDir(const SubmitPlan& p) {
    // A backslash in a log name turns off sbatch's %A and %a, so every task
    // would write one file.
    if (p.logDir.find('\\') != std::string::npos)
        return fmt::format("Slurm cannot name logs in {}: it has a backslash; give another --log-dir", p.logDir);
    if (SameFile(p.logDir, fs::path(p.shotName).parent_path().string()))
        return "--log-dir is the shot's own folder; the job's files never go beside its frames";
    return {};
}

// The shot, the output and the log folder, or the usage error that refuses them.
std::string SettleNames(const SubmitArgs& a, SubmitPlan& p) {
    if (std::string refused = CheckSbatchOptions(a); !refused.empty()) return refused;
    p.shotName = Absolute(a.shot);
    p.in = ResolveShotInput(p.shotName, a.frames);
    if (!p.in.error.empty()) return p.in.error;
    if (!p.in.IsSequence())
        return fmt::format("{} is one file; farm submit converts a shot, named with its frame number such as "
                           "shot.######.dpx",
                           a.shot);
    p.outName = Absolute(a.output);
    std::string error;
    p.out = hostlib::ParseSequencePattern(p.outName, error);
    if (!error.empty()) return error;
    if (!p.out) return "a shot converts to a name with a frame number (out.######.png)";
    if (std::string refused = CheckOutputRange(p.in, *p.out); !refused.empty()) return refused;
    if (std::string refused = CheckOutput(a, p.outName); !refused.empty()) return refused;
    // The tasks give their frames with --frames, so their names carry none.
    if (p.in.pattern->range) p.shotName = p.in.pattern->Spelling();
    if (p.out->range) p.outName = p.out->Spelling();
    p.logDir = a.logDir.empty() ? (fs::path(p.outName).parent_path() / "farm-logs").string() : Absolute(a.logDir);
    return CheckLogDir(p);
}

// "; 3 frames missing (no file): 10-11, 30", as info names them; empty for a shot without gaps.
std::string GapsText(const ShotInput& in) {
    const int64_t missing = in.span.MissingCount();
    return missing ? fmt::format("; {} missing (no file): {}", FrameCount(missing), in.span.MissingText()) : "";
}

// The frames on disk whose image is not there yet, and the settings records
// they read; an exit status when the command ends here.
std::optional<int> FindFramesToDo(const CLI::App& cmd, const SubmitArgs& a, SubmitPlan& p) {
    if (p.in.range) p.step = p.in.range->step;
    for (std::size_t i = 0; i < p.in.frames.size(); ++i) {
        const auto& f = p.in.frames[i];
        if (!f.exists) continue;
        ++p.present;
        const std::string target = p.out->NameOf(f.number);
        if (SameFile(f.path, target)) return UsageError(cmd, fmt::format("{} is both input and output", f.path));
        if (HasImage(target)) continue;
        p.needed.push_back(f.number);
        if (p.in.HasOwnSettings(i)) p.records.push_back({hostlib::SidecarPath(f.path), {}});
    }
    if (p.present == 0) return Fail(fmt::format("{}: no frames found", a.shot));
    if (p.needed.empty()) {
        fmt::print(stderr, "importhost farm: the images of all {} are there{}; nothing to submit\n",
                   FrameCount(p.present), GapsText(p.in));
        return kExitDone;
    }
    if (!p.in.shotSettingsPath.empty())
        p.records.insert(p.records.begin(), RecordAtSubmission{p.in.shotSettingsPath, {}});
    return std::nullopt;
}

// Each record's hash, so a task refuses a record changed since.
std::optional<int> HashRecords(SubmitPlan& p) {
    for (auto& r : p.records) {
        std::string why;
        const RecordState state = HashRecord(r.path, r.sha256, why);
        if (state == RecordState::Unreadable)
            return Fail(fmt::format("{}: cannot read the settings record: {}", r.path, why));
    }
    return std::nullopt;
}

std::optional<int> MakeScript(const AppContext& ctx, const SubmitArgs& a, SubmitPlan& p) {
    JobScriptInput& job = p.job;
    job.importhost = SelfPath();
    if (job.importhost.empty()) return Fail("cannot tell where importhost itself is (/proc/self/exe)");
    job.plugin = Absolute(ctx.PluginPath());
    job.shot = p.shotName;
    job.output = p.outName;
    job.logDir = p.logDir;
    job.convertOptions = ConvertOptions(a);
    // Settled once for the whole shot, so no task reads every frame's header.
    const bool alpha = OutputHasAlpha(p.in, a.threads > 0 ? a.threads : DefaultThreads());
    job.convertOptions.insert(job.convertOptions.end(), {"--alpha", alpha ? "on" : "off"});
    job.threadsGiven = a.threads > 0;
    job.plan = PlanChunks(p.needed, p.step, a.chunk > 0 ? a.chunk : kDefaultChunk);
    job.records = p.records;
    p.script = JobScript(job);
    return std::nullopt;
}

// "12 frames in 1 task of up to 200 (3 frames already there)".
std::string CountsText(const SubmitArgs& a, const SubmitPlan& p) {
    const std::size_t tasks = p.job.plan.tasks.size();
    const int64_t frames = p.job.plan.Frames();
    return fmt::format("{} in {} task{} of up to {}{}{}", FrameCount(frames), tasks, tasks == 1 ? "" : "s",
                       a.chunk > 0 ? a.chunk : kDefaultChunk,
                       p.present > frames ? fmt::format(" ({} already there)", FrameCount(p.present - frames)) : "",
                       GapsText(p.in));
}

int DryRun(const SubmitArgs& a, const SubmitPlan& p) {
    fmt::print("{}", p.script);
    const std::string named = ScriptPath(p.logDir, "JOBID");
    fmt::print(stderr, "importhost farm: dry run, nothing submitted: {}; it would be submitted as\n  {}\n  {}\n",
               CountsText(a, p), ShellCommandLine(ArraySbatch(a, p.logDir, p.job.plan.tasks.size(), named)),
               ShellCommandLine(SummarySbatch(a, p.logDir, "JOBID", named)));
    return kExitDone;
}

// The manifest of the job, its script renamed after it (kept under its
// first name when the rename fails).
JobManifest ManifestOf(const SubmitPlan& p, const std::string& job, const std::string& pending,
                       Submission& submission) {
    JobManifest m;
    m.job = job;
    m.shot = p.shotName;
    m.output = p.outName;
    m.script = ScriptPath(p.logDir, job);
    m.plan = p.job.plan;
    m.alreadyThere = p.present - p.job.plan.Frames();
    for (const auto& gap : p.in.span.missing) m.gaps.push_back({gap.first, gap.last});
    m.records = p.records;
    std::error_code ec;
    fs::rename(pending, m.script, ec);
    if (ec) m.script = pending;
    else submission.Renamed(pending, m.script);
    return m;
}

int Announce(const SubmitArgs& a, const SubmitPlan& p, const std::string& job, const std::string& summaryJob) {
    fmt::print("{}\n", job);
    fmt::print(stderr, "importhost farm: job {}: {}; job {} then writes {}\n", job, CountsText(a, p), summaryJob,
               Printable(SummaryPath(p.logDir, job), 4096));
    std::string error;
    if (!SaveJobLocation(job, p.logDir, error))
        fmt::print(stderr, "importhost farm: cannot note where job {} keeps its files ({}); farm status {} --log-dir {} "
                           "finds them\n",
                   job, Printable(error), job, ShellQuote(p.logDir));
    return kExitDone;
}

// After the array: its manifest, the final task, and the manifest again
// with the final task in it.
int SubmitSummary(const SubmitArgs& a, const SubmitPlan& p, Submission& submission, const std::string& job,
                  const std::string& pending) {
    JobManifest m = ManifestOf(p, job, pending, submission);
    const std::string manifest = ManifestPath(p.logDir, job);
    auto failAndRollBack = [&](const std::string& why) {
        const std::string jobs = submission.RollBack();
        return Fail(jobs.empty() ? why : why + "; " + jobs);
    };
    std::string error;
    if (!WriteManifest(manifest, m, error)) return failAndRollBack(error);
    submission.Wrote(manifest);

    const CommandResult final = RunCommand(SummarySbatch(a, p.logDir, job, m.script));
    bool mayExist = false;
    const auto summaryJob = SubmittedJob(final, m.script, job, "sbatch (the final task)", error, mayExist);
    if (!summaryJob && mayExist) {
        submission.Keep();
        return Fail(fmt::format("{}; job {} is queued: scancel {} cancels it", error, job, job));
    }
    if (!summaryJob) return failAndRollBack(error);
    submission.Submitted(*summaryJob);
    m.summaryJob = *summaryJob;
    if (!WriteManifest(manifest, m, error)) return failAndRollBack(error);
    submission.Keep();
    return Announce(a, p, job, *summaryJob);
}

int Submit(const SubmitArgs& a, const SubmitPlan& p) {
    Submission submission(p.logDir);
    std::string error;
    if (!submission.MakeOutputFolder(fs::path(p.outName).parent_path().string(), error) ||
        !submission.MakeLogDir(error))
        return Fail(error);
    const std::string pending = fmt::format("{}/job-submitting-{}.sh", p.logDir, ::getpid());
    if (!hostlib::WriteFileAtomically(pending, std::vector<uint8_t>(p.script.begin(), p.script.end()), error))
        return Fail(error);
    submission.Wrote(pending);

    const CommandResult array = RunCommand(ArraySbatch(a, p.logDir, p.job.plan.tasks.size(), pending));
    bool mayExist = false;
    const auto job = SubmittedJob(array, pending, "", "sbatch", error, mayExist);
    if (!job) {
        if (mayExist) submission.Keep();
        return Fail(error);
    }
    submission.Submitted(*job);
    return SubmitSummary(a, p, submission, *job, pending);
}

} // namespace

int RunSubmit(const CLI::App& cmd, const AppContext& ctx, const SubmitArgs& a) {
    SubmitPlan p;
    if (const std::string refused = SettleNames(a, p); !refused.empty()) return UsageError(cmd, refused);
    if (auto end = FindFramesToDo(cmd, a, p)) return *end;
    if (auto end = HashRecords(p)) return *end;
    if (auto end = MakeScript(ctx, a, p)) return *end;
    return a.dryRun ? DryRun(a, p) : Submit(a, p);
}

} // namespace farm
