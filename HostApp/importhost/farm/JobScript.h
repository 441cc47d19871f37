#pragma once
#include "JobFiles.h"
#include "JobPlan.h"

#include <string>
#include <vector>

namespace farm {

// What the job's script runs: absolute names, so a task finds everything
// whatever folder it starts in.
struct JobScriptInput {
    std::string importhost;
    std::string plugin;
    std::string shot;
    std::string output;
    std::string logDir;
    // Conversion options after SHOT OUT, as convert takes them.
    std::vector<std::string> convertOptions;
    // Without --threads a task uses the CPUs Slurm gave it.
    bool threadsGiven = false;
    JobPlan plan;
    std::vector<RecordAtSubmission> records;
};

// The sbatch script: run as task N of the array it checks the settings
// records and converts chunk N; run as "SCRIPT summary JOBID" it writes the
// job's summary. Every name in it is a quoted shell word.
std::string JobScript(const JobScriptInput& input);

// The lines the script writes into a task's log, for reading them back.
inline constexpr const char* kTaskLine = "importhost farm: task ";
inline constexpr const char* kRefused = " refused: ";
inline constexpr const char* kEnded = " ended with exit status ";

} // namespace farm
