#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace farm {

// What a client command (sbatch, squeue, scancel) did.
struct CommandResult {
    bool started = false;  // it was started (and may have done its work even if stopped later)
    bool ran = false;     // false: it could not be started or was stopped; error says why
    int exitStatus = -1;  // its exit status when it ran to the end
    std::string out, err;
    std::string error;

    bool Ok() const { return ran && exitStatus == 0; }
    // The command's own complaint, or why it did not run, on one line.
    std::string Why() const;
};

// Runs argv[0] (found on PATH) with exactly these arguments, no shell between,
// standard input from /dev/null. A command that outlives the timeout is
// killed, so an unreachable controller cannot hang importhost.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(120));

} // namespace farm
