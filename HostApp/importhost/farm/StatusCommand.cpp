// importhost farm status, and the job's final task that writes its summary.
#include "FarmCommand.h"
#include "JobFiles.h"
#include "JobReport.h"
#include "ShellQuote.h"
#include "SlurmQueue.h"

#include "hostlib/AtomicFile.h"

#include <filesystem>
#include <fmt/core.h>

namespace farm {

namespace {

namespace fs = std::filesystem;

// Lines per list in a terminal; the summary file has them all.
constexpr std::size_t kListedOnTerminal = 20;

std::optional<std::string> LogDirOf(const StatusArgs& a) {
    if (!a.logDir.empty()) {
        std::error_code ec;
        return fs::absolute(a.logDir, ec).string();
    }
    if (auto saved = LoadJobLocation(a.job)) return saved;
    return SubmittedFrom(a.job);
}

std::optional<JobManifest> Load(const CLI::App& cmd, const StatusArgs& a, std::string& logDir, int& status) {
    if (!IsJobId(a.job)) {
        status = UsageError(cmd, fmt::format("{} is not a job id (digits, as farm submit prints it)", Printable(a.job)));
        return std::nullopt;
    }
    const auto dir = LogDirOf(a);
    if (!dir) {
        fmt::print(stderr, "importhost: job {}: nothing here says where its files are, and Slurm does not list it; "
                           "give --log-dir\n",
                   a.job);
        status = kExitFailed;
        return std::nullopt;
    }
    logDir = *dir;
    std::string error;
    auto m = ReadManifest(ManifestPath(logDir, a.job), error);
    if (!m) {
        fmt::print(stderr, "importhost: job {}: {}\n", a.job, Printable(error, 4096));
        status = kExitFailed;
        return std::nullopt;
    }
    if (m->job != a.job) {
        fmt::print(stderr, "importhost: job {}: {} belongs to job {}\n", a.job,
                   Printable(ManifestPath(logDir, a.job), 4096), m->job);
        status = kExitFailed;
        return std::nullopt;
    }
    return m;
}

} // namespace

int RunStatus(const CLI::App& cmd, const StatusArgs& a) {
    std::string logDir;
    int status = 0;
    const auto m = Load(cmd, a, logDir, status);
    if (!m) return status;
    // Once the final task has written its summary, nothing of the job runs.
    const std::string summary = SummaryPath(logDir, m->job);
    std::error_code ec;
    const bool summarised = fs::exists(summary, ec);
    QueueView queue;
    if (summarised) queue.asked = true;
    else queue = AskQueue(m->job, m->summaryJob);
    const JobReport r = AssessJob(*m, logDir, queue);
    fmt::print("{}", ReportText(*m, r, logDir, kListedOnTerminal));
    if (summarised) fmt::print("  summary: {}\n", Printable(summary, 4096));
    return r.ExitStatus();
}

int RunSummary(const CLI::App& cmd, const StatusArgs& a) {
    std::string logDir;
    int status = 0;
    const auto m = Load(cmd, a, logDir, status);
    if (!m) return status;
    // This runs after every task of the array has ended, as the final task
    // (not asked about: it is the one running). A task still completing has
    // ended as far as its frames go.
    QueueView queue = AskQueue(m->job, "");
    if (!queue.asked) queue = QueueView{};
    queue.asked = true;
    std::erase_if(queue.tasks, [](const auto& task) { return IsActive(task.second); });
    const JobReport r = AssessJob(*m, logDir, queue);
    const std::string text = ReportText(*m, r, logDir, 0);
    std::string error;
    if (!hostlib::WriteFileAtomically(SummaryPath(logDir, m->job), std::vector<uint8_t>(text.begin(), text.end()), error)) {
        fmt::print(stderr, "importhost: {}\n", error);
        return kExitFailed;
    }
    fmt::print("{}", text);
    return r.ExitStatus() == kExitDone ? kExitDone : kExitFailed;
}

} // namespace farm
