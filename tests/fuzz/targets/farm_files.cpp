// A job's manifest and a task log -> farm status's reading of them: a
// manifest loads whole or not at all with a reason, one that loads writes
// back to itself, and the report of the job adds up whatever the log says.
//
// Input: the manifest, then "\n--log--\n" and the log of the job's task 0.
#include "FuzzHost.h"

#include "farm/JobFiles.h"
#include "farm/JobReport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool SameManifest(const farm::JobManifest& a, const farm::JobManifest& b) {
    if (a.job != b.job || a.summaryJob != b.summaryJob || a.shot != b.shot || a.output != b.output ||
        a.script != b.script || a.alreadyThere != b.alreadyThere || a.plan.step != b.plan.step ||
        a.plan.tasks.size() != b.plan.tasks.size() || a.records.size() != b.records.size())
        return false;
    for (std::size_t t = 0; t < a.plan.tasks.size(); ++t) {
        const auto &x = a.plan.tasks[t].runs, &y = b.plan.tasks[t].runs;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].first != y[i].first || x[i].last != y[i].last) return false;
    }
    for (std::size_t i = 0; i < a.records.size(); ++i)
        if (a.records[i].path != b.records[i].path || a.records[i].sha256 != b.records[i].sha256) return false;
    return true;
}

// AssessJob looks for every frame's image: larger plans are only read.
constexpr int64_t kMostAssessedFrames = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSeparator = "\n--log--\n";
    const auto cut = input.find(kSeparator);
    const std::string_view manifestText = input.substr(0, cut);
    const std::string_view logText = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kSeparator.size());
    const std::string& dir = fuzzhost::ScratchFolder();
    const std::string path = dir + "/manifest.json";
    WriteBytes(path, manifestText);

    std::string error;
    const auto m = farm::ReadManifest(path, error);
    if (!m) {
        if (error.empty()) Fail("a manifest refused without a reason");
        return 0;
    }
    const std::string again = dir + "/again.json";
    if (!farm::WriteManifest(again, *m, error)) Fail("a manifest that loaded cannot be written: " + error);
    const auto back = farm::ReadManifest(again, error);
    if (!back || !SameManifest(*m, *back)) Fail("a manifest written back reads as another: " + error);

    if (m->plan.Frames() > kMostAssessedFrames) return 0;
    WriteBytes(farm::TaskLogPath(dir, m->job, 0), logText);
    farm::QueueView queue;
    queue.asked = true;
    const farm::JobReport r = farm::AssessJob(*m, dir, queue);
    if (r.frames != m->plan.Frames() || r.converted + r.failed + r.missing + r.toDo != r.frames)
        Fail("the report's frames do not add up");
    if (farm::ReportText(*m, r, dir, 20).empty()) Fail("an empty report");
    std::remove(farm::TaskLogPath(dir, m->job, 0).c_str());
    return 0;
}
