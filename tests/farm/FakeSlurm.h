#pragma once
// Slurm's commands stood in for, and the job's script run by hand as Slurm
// runs its tasks: farm submit and its tasks without a cluster.
#include "Spawn.h"
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace farmtest {

inline Ran RunTask(const std::string& script, int task) {
    return RunProgram({"/bin/sh", script}, {{"SLURM_ARRAY_TASK_ID", std::to_string(task)}});
}

// Writes the dry run's script to a file; the frames' chunks in tasks.
inline std::string DryRunScript(const TempDir& tmp, const std::vector<std::string>& args, Ran* ran = nullptr) {
    std::vector<std::string> all{"farm", "submit"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--dry-run");
    const Ran r = RunProgram(Importhost(all));
    if (ran) *ran = r;
    const std::string path = tmp / "job.sh";
    std::ofstream(path) << r.out;
    return path;
}

// Stand-ins for Slurm's commands that note how they were called.
struct FakeSlurm {
    explicit FakeSlurm(const TempDir& tmp, const std::string& sbatchBody) : bin(tmp / "bin"), calls(tmp / "calls") {
        std::filesystem::create_directories(bin);
        Write("sbatch", sbatchBody);
        Write("scancel", "echo scancel \"$@\" >> '" + calls + "'\n");
    }
    void Write(const std::string& name, const std::string& body) {
        std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    }
    std::map<std::string, std::string> Env() const {
        return {{"PATH", bin + ":" + std::getenv("PATH")}, {"XDG_STATE_HOME", bin + "/state"}};
    }
    std::string bin, calls;
};

} // namespace farmtest
