#pragma once
#include "../Commands.h"

// importhost farm submit | status: a shot's conversion handed to Slurm as a
// job array, and followed. A thin layer over Slurm's own commands; the
// conversion itself is importhost convert, run by each task.
void AddFarmCommand(CLI::App& app, AppContext& ctx, CommandRunner& run);

namespace farm {

struct SubmitArgs {
    std::string shot, output, frames, partition, time, logDir;
    int chunk = 0;  // 0: kDefaultChunk
    std::vector<std::string> sbatch;
    bool dryRun = false;
    // Passed on to convert.
    std::string layout, preset, compression;
    int depth = 0;
    bool half = false;
    int threads = 0;
};

struct StatusArgs {
    std::string job, logDir;
};

int RunSubmit(const CLI::App& cmd, const AppContext& ctx, const SubmitArgs& a);
int RunStatus(const CLI::App& cmd, const StatusArgs& a);
// The job's final task: writes the summary beside the task logs.
int RunSummary(const CLI::App& cmd, const StatusArgs& a);

} // namespace farm
