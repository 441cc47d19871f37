#pragma once
#include "hostlib/Subprocess.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace farm {

using hostlib::CommandResult;

// One of Slurm's client commands (sbatch, squeue, scancel), run as
// hostlib::RunCommand runs it; one that is not on PATH is said to be Slurm's.
CommandResult RunCommand(const std::vector<std::string>& argv);

// What squeue still says about a job's array tasks and its final task.
// Finished jobs drop out of it after a few minutes; the logs tell the rest.
struct QueueView {
    bool asked = false;  // false: Slurm could not be asked; error says why
    std::string error;
    std::map<std::size_t, std::string> tasks;  // task index: state (RUNNING, PENDING, CANCELLED, ...)
    std::string summary;                       // the final task's state, if listed

    bool TaskActive(std::size_t task) const;
    bool SummaryActive() const;
    std::size_t Count(bool (*which)(const std::string&)) const;
};

// A state of a job that has not ended: it may still convert frames.
bool IsActive(const std::string& state);
bool IsRunning(const std::string& state);
bool IsPending(const std::string& state);

QueueView AskQueue(const std::string& job, const std::string& summaryJob);

// The folder of the script a job was submitted with, while Slurm lists it.
std::optional<std::string> SubmittedFrom(const std::string& job);

// The job id in sbatch's answer: "123" or "123;cluster" of --parsable, or
// "Submitted batch job 123" (an --sbatch option or a site's wrapper may
// bring back the plain answer).
std::optional<std::string> ParsableJobId(const std::string& sbatchOutput);

// The job whose batch script is `script` (other than job `except`), for an
// sbatch that answered without a job id. nullopt: none (error empty) or
// Slurm could not be asked (error says why).
std::optional<std::string> JobOfScript(const std::string& script, const std::string& except, std::string& error);

} // namespace farm
