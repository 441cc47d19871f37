#pragma once
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

struct RunResult {
    int status = -1;
    std::string out;  // standard output and standard error together
};

// Runs a command line in the shell; what it printed and its exit status.
inline RunResult RunShell(const std::string& cmd) {
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Runs the built importhost with the given argument text (already quoted).
inline RunResult RunImporthost(const std::string& args) {
    return RunShell(std::string("'") + IMPORTHOST_PATH + "' " + args + " 2>&1");
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }
