#pragma once
#include "JobPlan.h"

#include <optional>
#include <string>
#include <vector>

namespace farm {

// A settings record the tasks read, as it was at submission: its SHA-256,
// or empty when there was none (one appearing later changes the frames too).
struct RecordAtSubmission {
    std::string path;
    std::string sha256;
};

// What a job was asked to do, kept in its log folder for status and the
// final task.
struct JobManifest {
    std::string job;         // the array's job id
    std::string summaryJob;  // the final task's job id
    std::string shot;        // absolute, as the tasks name it
    std::string output;
    std::string script;
    JobPlan plan;
    int64_t alreadyThere = 0;  // frames whose images were there at submission
    std::vector<FrameRun> gaps;  // numbers of the shot without a file at submission, lowest first
    std::vector<RecordAtSubmission> records;
};

// A Slurm job id as sbatch prints it: digits only.
bool IsJobId(const std::string& text);

// The files of job `job` in its log folder.
std::string ManifestPath(const std::string& logDir, const std::string& job);
std::string ScriptPath(const std::string& logDir, const std::string& job);
std::string TaskLogPath(const std::string& logDir, const std::string& job, std::size_t task);
std::string SummaryPath(const std::string& logDir, const std::string& job);
std::string SummaryLogPath(const std::string& logDir, const std::string& job);

bool WriteManifest(const std::string& path, const JobManifest& m, std::string& error);
// A damaged or hostile manifest gives nullopt and a reason, never a plan it
// cannot justify.
std::optional<JobManifest> ReadManifest(const std::string& path, std::string& error);

// Where `farm status JOBID` finds a job's log folder: a one-line file per job
// under $XDG_STATE_HOME/importhost/farm-jobs (~/.local/state by default).
bool SaveJobLocation(const std::string& job, const std::string& logDir, std::string& error);
std::optional<std::string> LoadJobLocation(const std::string& job);

} // namespace farm
