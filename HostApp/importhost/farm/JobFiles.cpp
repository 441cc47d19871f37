#include "JobFiles.h"

#include "ReadLimited.h"

#include "PercentEncoding.h"

#include "hostlib/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace farm {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxManifestBytes = 64u << 20;
constexpr int64_t kMaxFrameNumber = int64_t{1} << 50;
constexpr int64_t kMaxGapNumber = 999'999'999'999'999'999;  // the largest number --frames takes

std::string ReadSmallFile(const std::string& path, std::size_t limit, std::string& error) {
    auto bytes = ReadLimited(path, limit, error);
    if (!bytes) return {};
    if (bytes->size() > limit) error = "far larger than any job's manifest";
    return std::move(*bytes);
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
    return hostlib::WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

std::string StateDir() {
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && s[0] == '/') return std::string(s) + "/importhost/farm-jobs";
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return std::string(h) + "/.local/state/importhost/farm-jobs";
    return {};
}

// The string under key, percent-decoded when it is a name; false when absent,
// not a string or badly encoded.
bool ReadString(const json& doc, const char* key, std::string& out, bool name) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return false;
    if (!name) {
        out = it->get<std::string>();
        return true;
    }
    auto decoded = PercentDecoded(it->get<std::string>());
    if (!decoded) return false;
    out = *decoded;
    return true;
}

// The integer under key when it lies in [low, high].
std::optional<int64_t> ReadInteger(const json& doc, const char* key, int64_t low, int64_t high) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer() || it->get<int64_t>() < low || it->get<int64_t>() > high)
        return std::nullopt;
    return it->get<int64_t>();
}

// A [first, last] pair of integers, or nothing.
std::optional<FrameRun> ReadRun(const json& r) {
    if (!r.is_array() || r.size() != 2 || !r[0].is_number_integer() || !r[1].is_number_integer()) return std::nullopt;
    return FrameRun{r[0].get<int64_t>(), r[1].get<int64_t>()};
}

// Each of these answers why the manifest is damaged, or null.
const char* ReadHead(const json& doc, JobManifest& m) {
    if (!ReadString(doc, "job", m.job, false) || !IsJobId(m.job)) return "job";
    if (!ReadString(doc, "summaryJob", m.summaryJob, false) || (!m.summaryJob.empty() && !IsJobId(m.summaryJob)))
        return "summaryJob";
    if (!ReadString(doc, "shot", m.shot, true) || m.shot.empty()) return "shot";
    if (!ReadString(doc, "output", m.output, true) || m.output.empty()) return "output";
    if (!ReadString(doc, "script", m.script, true)) return "script";
    const auto step = ReadInteger(doc, "step", 1, kMaxFrameNumber);
    if (!step) return "step";
    m.plan.step = *step;
    const auto there = ReadInteger(doc, "alreadyThere", 0, kMaxJobFrames);
    if (!there) return "alreadyThere";
    m.alreadyThere = *there;
    return nullptr;
}

const char* ReadTasks(const json& doc, JobManifest& m, int64_t& total) {
    const auto tasks = doc.find("tasks");
    if (tasks == doc.end() || !tasks->is_array() || tasks->empty()) return "tasks";
    total = 0;
    for (const auto& t : *tasks) {
        if (!t.is_array() || t.empty()) return "tasks";
        Task task;
        for (const auto& r : t) {
            const auto run = ReadRun(r);
            if (!run || run->first < 0 || run->last < run->first || run->last > kMaxFrameNumber ||
                (run->last - run->first) % m.plan.step != 0)
                return "a frame run";
            const int64_t n = (run->last - run->first) / m.plan.step + 1;
            if (n > kMaxJobFrames || total + n > kMaxJobFrames) return "more frames than any job has";
            total += n;
            task.frames += n;
            task.runs.push_back(*run);
        }
        m.plan.tasks.push_back(std::move(task));
    }
    return nullptr;
}

// Absent from the manifests of older submissions: no gaps noted.
const char* ReadGaps(const json& doc, JobManifest& m, int64_t total) {
    const auto gaps = doc.find("gaps");
    if (gaps == doc.end()) return nullptr;
    if (!gaps->is_array() || gaps->size() > static_cast<std::size_t>(total + m.alreadyThere) + 1) return "gaps";
    for (const auto& r : *gaps) {
        const auto run = ReadRun(r);
        if (!run) return "gaps";
        // Ascending and apart, so their count cannot overflow.
        const int64_t after = m.gaps.empty() ? 0 : m.gaps.back().last + 1;
        if (run->first < after || run->last < run->first || run->last > kMaxGapNumber ||
            (run->last - run->first) % m.plan.step != 0)
            return "gaps";
        m.gaps.push_back(*run);
    }
    return nullptr;
}

bool IsSha256Text(const std::string& sha) {
    return sha.size() == 64 && sha.find_first_not_of("0123456789abcdef") == std::string::npos;
}

const char* ReadRecords(const json& doc, JobManifest& m) {
    const auto records = doc.find("records");
    if (records == doc.end() || !records->is_array()) return "records";
    for (const auto& r : *records) {
        if (!r.is_object() || !r.contains("path") || !r["path"].is_string() || !r.contains("sha256") ||
            !r["sha256"].is_string())
            return "records";
        auto p = PercentDecoded(r["path"].get<std::string>());
        std::string sha = r["sha256"].get<std::string>();
        if (!p || p->empty() || (!sha.empty() && !IsSha256Text(sha))) return "records";
        m.records.push_back({*p, std::move(sha)});
    }
    return nullptr;
}

const char* ReadManifestFields(const json& doc, JobManifest& m) {
    int64_t total = 0;
    if (const char* why = ReadHead(doc, m)) return why;
    if (const char* why = ReadTasks(doc, m, total)) return why;
    if (const char* why = ReadGaps(doc, m, total)) return why;
    return ReadRecords(doc, m);
}

} // namespace

bool IsJobId(const std::string& text) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string ManifestPath(const std::string& logDir, const std::string& job) { return logDir + "/job-" + job + ".json"; }
std::string ScriptPath(const std::string& logDir, const std::string& job) { return logDir + "/job-" + job + ".sh"; }
std::string TaskLogPath(const std::string& logDir, const std::string& job, std::size_t task) {
    return fmt::format("{}/job-{}.task-{}.log", logDir, job, task);
}
std::string SummaryPath(const std::string& logDir, const std::string& job) { return logDir + "/job-" + job + ".summary"; }
std::string SummaryLogPath(const std::string& logDir, const std::string& job) {
    return logDir + "/job-" + job + ".summary.log";
}

bool WriteManifest(const std::string& path, const JobManifest& m, std::string& error) {
    json doc;
    doc["job"] = m.job;
    doc["summaryJob"] = m.summaryJob;
    doc["shot"] = PercentEncoded(m.shot);
    doc["output"] = PercentEncoded(m.output);
    doc["script"] = PercentEncoded(m.script);
    doc["step"] = m.plan.step;
    doc["alreadyThere"] = m.alreadyThere;
    json tasks = json::array();
    for (const Task& t : m.plan.tasks) {
        json runs = json::array();
        for (const FrameRun& r : t.runs) runs.push_back({r.first, r.last});
        tasks.push_back(runs);
    }
    doc["tasks"] = tasks;
    json gaps = json::array();
    for (const FrameRun& r : m.gaps) gaps.push_back({r.first, r.last});
    doc["gaps"] = gaps;
    json records = json::array();
    for (const auto& r : m.records) records.push_back({{"path", PercentEncoded(r.path)}, {"sha256", r.sha256}});
    doc["records"] = records;
    return WriteText(path, doc.dump(1) + "\n", error);
}

std::optional<JobManifest> ReadManifest(const std::string& path, std::string& error) {
    std::string readError;
    const std::string text = ReadSmallFile(path, kMaxManifestBytes, readError);
    if (!readError.empty()) {
        error = fmt::format("{}: {}", path, readError);
        return std::nullopt;
    }
    const json doc = json::parse(text, nullptr, false);
    JobManifest m;
    const char* why = !doc.is_object() ? "not a JSON object" : ReadManifestFields(doc, m);
    if (why) {
        error = fmt::format("{}: damaged job manifest ({})", path, why);
        return std::nullopt;
    }
    return m;
}

bool SaveJobLocation(const std::string& job, const std::string& logDir, std::string& error) {
    const std::string dir = StateDir();
    if (dir.empty()) {
        error = "neither XDG_STATE_HOME nor HOME is set";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = fmt::format("{}: {}", dir, ec.message());
        return false;
    }
    return WriteText(dir + "/" + job, PercentEncoded(logDir) + "\n", error);
}

std::optional<std::string> LoadJobLocation(const std::string& job) {
    const std::string dir = StateDir();
    if (dir.empty()) return std::nullopt;
    std::string error;
    std::string text = ReadSmallFile(dir + "/" + job, 1 << 16, error);
    if (!error.empty()) return std::nullopt;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    auto path = PercentDecoded(text);
    if (!path || path->empty() || (*path)[0] != '/') return std::nullopt;
    return path;
}

} // namespace farm
