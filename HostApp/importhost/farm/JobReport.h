#pragma once
#include "JobFiles.h"
#include "SlurmQueue.h"

#include <string>
#include <vector>

namespace farm {

// Neighbouring frames that went wrong for one reason.
struct FrameTrouble {
    FrameRun run;
    std::string reason;
};

// Where a job's frames are: from the images present, what squeue still
// lists and what the tasks wrote into their logs.
struct JobReport {
    int64_t frames = 0, converted = 0, failed = 0, missing = 0, toDo = 0;
    std::size_t tasksRunning = 0, tasksPending = 0;
    bool summaryActive = false;
    bool finishedKnown = true;  // false: Slurm could not be asked and no summary says the job ended
    std::string queueError;
    std::vector<FrameTrouble> failures;  // a reason from convert or the task
    std::vector<FrameTrouble> absent;    // no image and nothing said why: the task's fate instead

    bool Running() const { return tasksRunning + tasksPending > 0 || summaryActive || toDo > 0; }
    // 0 all converted, 1 any failed or missing, 3 still running.
    int ExitStatus() const;
};

// The final task asks with an empty summary job: it is the one running.
JobReport AssessJob(const JobManifest& m, const std::string& logDir, const QueueView& queue);

// The report in words; `limit` entries per list at most (0: all).
std::string ReportText(const JobManifest& m, const JobReport& r, const std::string& logDir, std::size_t limit);

} // namespace farm
