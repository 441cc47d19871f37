/*
 * Starts child processes with posix_spawnp and collects what they print. RunProgram is the whole
 * path: it picks two file names in the temporary folder, StartProgram points the child's output
 * and error at them, WaitFor reaps the child, and Slurp reads both files back before they are
 * removed. StartProgram also serves alone for a process that should keep running; its caller then
 * has to reap the pid. Environment gives a child this process's variables plus the overrides.
 */
#pragma once
// Runs programs for the farm tests with argument vectors (no shell), their
// output kept apart.
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace farmtest {

struct Ran {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
    std::string Both() const { return out + err; }
};

// A file that cannot be opened gives an empty string, not an error.
inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The environment with some variables set or replaced.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& set = {}) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            // An inherited entry that set replaces is dropped, so no overridden name appears
            // twice.
            if (eq != std::string::npos && set.count(entry.substr(0, eq))) continue;
            entries_.push_back(entry);
        }
        for (const auto& [k, v] : set) entries_.push_back(k + "=" + v);
        // Pointers are taken only once entries_ is complete: a later push_back could move the
        // strings and leave them dangling.
        for (auto& e : entries_) pointers_.push_back(e.data());
        pointers_.push_back(nullptr);
    }
    char** Get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// Starts argv with standard output and error going to the files given
// (or /dev/null); the pid, or -1.
inline pid_t StartProgram(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
                   const std::map<std::string, std::string>& env = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads standard input meets end of file at once instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Environment environment(env);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.Get());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

inline int WaitFor(pid_t pid) {
    int st = 0;
    // A signal handled during the wait is no failure of the child, so the wait is repeated.
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs argv to its end; scratch is a folder for its output files.
inline Ran RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {}) {
    static int serial = 0;
    // The pid separates test processes running at once, the serial number successive calls in one
    // process.
    const auto base = std::filesystem::temp_directory_path() /
                      ("farmtest-run-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    const std::string out = base.string() + ".out", err = base.string() + ".err";
    Ran r;
    const pid_t pid = StartProgram(argv, out, err, env);
    // When the program could not be started, status keeps its -1.
    if (pid > 0) r.status = WaitFor(pid);
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    std::filesystem::remove(err, ec);
    return r;
}

inline std::vector<std::string> Importhost(std::vector<std::string> args) {
    args.insert(args.begin(), {IMPORTHOST_PATH, "--plugin", IMPORTER_PLUGIN_PATH});
    return args;
}

} // namespace farmtest
