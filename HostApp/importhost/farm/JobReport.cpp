#include "JobReport.h"

#include "JobScript.h"
#include "ReadLimited.h"
#include "ShellQuote.h"

#include "outputs/FrameCount.h"
#include "outputs/ImageThere.h"

#include "hostlib/Sequence.h"

#include <algorithm>
#include <filesystem>
#include <fmt/core.h>
#include <map>
#include <optional>

namespace farm {

namespace {

// Task logs hold convert's failures under --quiet: a few lines a frame at
// most. Past this a log is not read on.
constexpr std::size_t kMaxLogBytes = 16u << 20;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// What a task's log says.
struct TaskLog {
    bool exists = false;
    std::vector<std::string> lines;
    std::map<int64_t, std::size_t> lineOfFrame;  // the first of lines naming the frame's input file
    std::string refused;    // "task 2 refused: ... changed since the job was submitted"
    std::string cancelled;  // "task 2 was cancelled"
    bool ended = false;
    std::string endStatus;
};

// Notes the frames of the shot whose input files a line names, once per
// line: a log is read in one pass, however many frames a task has.
void IndexFrames(const hostlib::SequencePattern& shot, const std::string& line, std::size_t index,
                 std::map<int64_t, std::size_t>& lineOfFrame) {
    if (shot.prefix.empty()) return;
    for (auto at = line.find(shot.prefix); at != std::string::npos; at = line.find(shot.prefix, at + 1)) {
        auto end = at + shot.prefix.size();
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        if (end == at + shot.prefix.size() || line.compare(end, shot.suffix.size(), shot.suffix) != 0) continue;
        if (const auto n = shot.FrameOf(line.substr(at, end + shot.suffix.size() - at)))
            lineOfFrame.try_emplace(*n, index);
    }
}

TaskLog ReadTaskLog(const std::string& path, std::size_t task, const std::optional<hostlib::SequencePattern>& shot) {
    TaskLog log;
    std::string error;
    const auto text = ReadLimited(path, kMaxLogBytes, error);
    if (!text) return log;
    log.exists = true;
    const std::string me = fmt::format("{}{}", kTaskLine, task);
    std::size_t start = 0;
    while (start < text->size() && start < kMaxLogBytes) {
        const std::size_t newline = std::min(text->find('\n', start), text->size());
        std::string line = text->substr(start, newline - start);
        start = newline + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (StartsWith(line, me + kRefused)) {
            log.refused = line.substr(std::string("importhost farm: ").size());
        } else if (StartsWith(line, me + kEnded)) {
            log.ended = true;
            log.endStatus = line.substr(me.size() + std::string(kEnded).size());
        } else if (line.find("*** JOB") != std::string::npos && line.find("CANCELLED") != std::string::npos) {
            log.cancelled = line.find("TIME LIMIT") != std::string::npos
                                ? fmt::format("task {} was cancelled at its time limit", task)
                                : fmt::format("task {} was cancelled", task);
        } else if (StartsWith(line, "importhost: ") || StartsWith(line, "slurmstepd: error: ")) {
            if (shot) IndexFrames(*shot, line, log.lines.size(), log.lineOfFrame);
            log.lines.push_back(std::move(line));
        }
    }
    return log;
}

void Add(std::vector<FrameTrouble>& list, int64_t frame, int64_t step, std::string reason) {
    if (!list.empty() && list.back().run.last + step == frame && list.back().reason == reason) {
        list.back().run.last = frame;
        return;
    }
    list.push_back({{frame, frame}, std::move(reason)});
}

std::string RunName(const FrameRun& r, int64_t step) {
    return r.first == r.last ? fmt::format("frame {}", r.first) : "frames " + RunText(r, step);
}

} // namespace

int JobReport::ExitStatus() const {
    if (Running()) return 3;
    if (!finishedKnown && converted < frames) return 1;
    return failed + missing == 0 ? 0 : 1;
}

JobReport AssessJob(const JobManifest& m, const std::string& logDir, const QueueView& queue) {
    JobReport r;
    r.queueError = queue.error;
    r.finishedKnown = queue.asked;
    r.tasksRunning = queue.Count(IsRunning);
    r.tasksPending = queue.Count(IsPending);
    r.summaryActive = queue.SummaryActive();
    std::string error;
    const auto pattern = hostlib::ParseSequencePattern(m.output, error);
    const auto shot = hostlib::ParseSequencePattern(m.shot, error);
    const int64_t step = m.plan.step;
    // Counted and named as convert does: numbers of the shot that no task was given.
    for (const FrameRun& gap : m.gaps) {
        const int64_t n = (gap.last - gap.first) / step + 1;
        r.frames += n;
        r.missing += n;
        r.absent.push_back({gap, "no file at submission"});
    }
    for (std::size_t t = 0; t < m.plan.tasks.size(); ++t) {
        const Task& task = m.plan.tasks[t];
        const bool active = queue.TaskActive(t);
        TaskLog log;
        bool logRead = false;
        for (const FrameRun& run : task.runs) {
            for (int64_t n = run.first; n <= run.last; n += step) {
                ++r.frames;
                if (pattern && HasImage(pattern->NameOf(n))) {
                    ++r.converted;
                    continue;
                }
                if (active) {
                    ++r.toDo;
                    continue;
                }
                if (!logRead) {
                    log = ReadTaskLog(TaskLogPath(logDir, m.job, t), t, shot);
                    logRead = true;
                }
                std::string said;
                if (const auto it = log.lineOfFrame.find(n); it != log.lineOfFrame.end()) {
                    const std::string& line = log.lines[it->second];
                    said = Printable(line.substr(StartsWith(line, "importhost: ") ? 12 : 0));
                }
                if (!said.empty()) {
                    ++r.failed;
                    r.failures.push_back({{n, n}, said});
                } else if (!log.refused.empty()) {
                    ++r.failed;
                    Add(r.failures, n, step, Printable(log.refused));
                } else if (!log.cancelled.empty()) {
                    ++r.missing;
                    Add(r.absent, n, step, log.cancelled);
                } else if (!log.lines.empty() && log.endStatus != "0") {
                    ++r.failed;
                    Add(r.failures, n, step, fmt::format("task {}: {}", t, Printable(log.lines.front())));
                } else {
                    ++r.missing;
                    const auto it = queue.tasks.find(t);
                    const std::string slurmSays =
                        it == queue.tasks.end() ? "" : fmt::format("task {} ended {}", t, Printable(it->second));
                    if (!log.exists) Add(r.absent, n, step, slurmSays.empty() ? fmt::format("task {} did not run", t) : slurmSays);
                    else if (log.ended)
                        Add(r.absent, n, step,
                            fmt::format("no image after task {} ended with exit status {}", t, Printable(log.endStatus)));
                    else
                        Add(r.absent, n, step,
                            slurmSays.empty() ? fmt::format("task {} stopped before converting it", t) : slurmSays);
                }
            }
        }
    }
    std::stable_sort(r.absent.begin(), r.absent.end(),
                     [](const FrameTrouble& x, const FrameTrouble& y) { return x.run.first < y.run.first; });
    return r;
}

std::string ReportText(const JobManifest& m, const JobReport& r, const std::string& logDir, std::size_t limit) {
    std::string state;
    if (r.tasksRunning + r.tasksPending > 0)
        state = fmt::format("running ({} task{} running, {} pending)", r.tasksRunning, r.tasksRunning == 1 ? "" : "s",
                            r.tasksPending);
    else if (r.toDo > 0) state = "running";
    else if (r.summaryActive) state = "its tasks have ended; the final task is still to run";
    else if (!r.finishedKnown) state = "not known whether it still runs: " + Printable(r.queueError);
    else state = "finished";
    std::string t = fmt::format("job {}: {}\n", m.job, state);
    t += fmt::format("  {} in {} task{}: {} converted, {} failed, {} missing", FrameCount(r.frames),
                     m.plan.tasks.size(), m.plan.tasks.size() == 1 ? "" : "s", r.converted, r.failed, r.missing);
    if (r.toDo) t += fmt::format(", {} to go", r.toDo);
    if (m.alreadyThere) t += fmt::format(" ({} already there at submission)", FrameCount(m.alreadyThere));
    t += "\n";
    t += fmt::format("  shot: {}\n  output: {}\n", Printable(m.shot, 4096), Printable(m.output, 4096));
    auto list = [&](const char* title, const std::vector<FrameTrouble>& entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (limit && i == limit) {
                t += fmt::format("  {} ... and {} more (see {})\n", title, entries.size() - limit,
                                 Printable(SummaryPath(logDir, m.job), 4096));
                break;
            }
            t += fmt::format("  {} {}: {}\n", title, RunName(entries[i].run, m.plan.step), entries[i].reason);
        }
    };
    list("failed:", r.failures);
    list("missing:", r.absent);
    t += fmt::format("  logs: {}\n", Printable(logDir, 4096));
    return t;
}

} // namespace farm
