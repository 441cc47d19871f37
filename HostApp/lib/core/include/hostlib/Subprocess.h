#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace hostlib {

// What a command run to its end did.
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
// killed, so an unreachable service cannot hang the host. missingHint follows
// "not found" in the error when argv[0] is not on PATH.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(120),
                         std::string_view missingHint = {});

// Starts argv[0] as RunCommand does, its output to /dev/null, and leaves it
// to run on its own (reaped when it ends); false when it cannot be started.
bool StartCommand(const std::vector<std::string>& argv);

} // namespace hostlib
