#include "SlurmQueue.h"

#include "JobFiles.h"

#include <charconv>
#include <sstream>
#include <string_view>
#include <vector>

namespace farm {

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    return out;
}

// squeue fails outright when none of the jobs asked for is known any more.
bool NoneKnown(const CommandResult& r) { return r.ran && r.err.find("Invalid job id") != std::string::npos; }

} // namespace

CommandResult RunCommand(const std::vector<std::string>& argv) {
    return hostlib::RunCommand(argv, std::chrono::seconds(120), "is Slurm's client installed and on PATH?");
}

bool IsRunning(const std::string& s) { return s == "RUNNING" || s == "COMPLETING" || s == "CONFIGURING"; }

bool IsPending(const std::string& s) {
    return s == "PENDING" || s == "REQUEUED" || s == "REQUEUE_HOLD" || s == "REQUEUE_FED" || s == "SUSPENDED" ||
           s == "RESIZING" || s == "STOPPED" || s == "SIGNALING" || s == "STAGE_OUT" || s == "RESV_DEL_HOLD";
}

bool IsActive(const std::string& s) { return IsRunning(s) || IsPending(s); }

bool QueueView::TaskActive(std::size_t task) const {
    const auto it = tasks.find(task);
    return it != tasks.end() && IsActive(it->second);
}

bool QueueView::SummaryActive() const { return IsActive(summary); }

std::size_t QueueView::Count(bool (*which)(const std::string&)) const {
    std::size_t n = 0;
    for (const auto& [i, state] : tasks) n += which(state) ? 1 : 0;
    return n;
}

QueueView AskQueue(const std::string& job, const std::string& summaryJob) {
    QueueView v;
    const std::string jobs = summaryJob.empty() ? job : job + "," + summaryJob;
    const CommandResult r = RunCommand({"squeue", "--noheader", "--array", "--states=all", "--jobs=" + jobs,
                                        "--format=%F|%K|%T"});
    if (NoneKnown(r)) {
        v.asked = true;
        return v;
    }
    if (!r.Ok()) {
        v.error = r.Why();
        return v;
    }
    v.asked = true;
    for (const std::string& line : Lines(r.out)) {
        const auto f = Fields(line, '|');
        if (f.size() != 3) continue;
        if (f[0] == summaryJob && !summaryJob.empty()) {
            v.summary = f[2];
            continue;
        }
        if (f[0] != job) continue;
        std::size_t index = 0;
        const auto [end, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), index);
        if (ec == std::errc() && end == f[1].data() + f[1].size()) v.tasks[index] = f[2];
    }
    return v;
}

std::optional<std::string> SubmittedFrom(const std::string& job) {
    const CommandResult r =
        RunCommand({"squeue", "--noheader", "--array", "--states=all", "--jobs=" + job, "--format=%o"});
    if (!r.Ok()) return std::nullopt;
    const auto lines = Lines(r.out);
    if (lines.empty() || lines[0].empty() || lines[0][0] != '/') return std::nullopt;
    const auto slash = lines[0].rfind('/');
    return slash == 0 ? std::string("/") : lines[0].substr(0, slash);
}

std::optional<std::string> ParsableJobId(const std::string& out) {
    const auto lines = Lines(out);
    if (lines.empty()) return std::nullopt;
    std::string id = lines[0].substr(0, lines[0].find(';'));
    if (constexpr std::string_view plain = "Submitted batch job "; id.compare(0, plain.size(), plain) == 0)
        id = id.substr(plain.size(), id.find(' ', plain.size()) - plain.size());
    if (!id.empty() && id.back() == '\r') id.pop_back();
    if (!IsJobId(id)) return std::nullopt;
    return id;
}

std::optional<std::string> JobOfScript(const std::string& script, const std::string& except, std::string& error) {
    const CommandResult r = RunCommand({"squeue", "--noheader", "--me", "--states=all", "--format=%F|%o"});
    if (!r.Ok()) {
        error = r.Why();
        return std::nullopt;
    }
    for (const std::string& line : Lines(r.out)) {
        const auto bar = line.find('|');
        if (bar != std::string::npos && line.compare(bar + 1, std::string::npos, script) == 0 &&
            IsJobId(line.substr(0, bar)) && line.substr(0, bar) != except)
            return line.substr(0, bar);
    }
    return std::nullopt;
}

} // namespace farm
