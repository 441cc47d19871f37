#pragma once
// Runs the built importhost with standard output and standard error kept
// apart, as a pipe sees them.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct SplitResult {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// args already quoted, as for RunImporthost. midway, if given, runs once the
// first byte of standard output has come, while the rest waits in the pipe.
inline SplitResult RunSeparately(const std::string& args, const std::function<void()>& midway = {}) {
    SplitResult r;
    const std::string errPath = (std::filesystem::temp_directory_path() /
                                 ("importhost-stderr-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(reinterpret_cast<uintptr_t>(&r))))
                                    .string();
    const std::string cmd = std::string("'") + IMPORTHOST_PATH + "' " + args + " 2>'" + errPath + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 65536> buf;
    std::size_t n;
    if (midway) {
        if (fread(buf.data(), 1, 1, p) == 1) r.out.push_back(buf[0]);
        midway();
    }
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(errPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    r.err = text.str();
    std::filesystem::remove(errPath);
    return r;
}
