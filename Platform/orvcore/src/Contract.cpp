/*
 * Hands a broken contract to a process-wide handler, or prints it to standard error when none is
 * set, and finds out from procfs whether a debugger is attached. The handler is a function-local
 * static that setter and reporter reach under one mutex.
 */
#include "orvcore/debug/Contract.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

namespace orvcore::debug {
namespace {

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

std::function<bool(const ContractReport&)>& Handler() {
    static std::function<bool(const ContractReport&)> handler;
    return handler;
}

} // namespace

bool BreakAfterContractDialog(const char* condition, const char* sourceFile, const char* function, int line) {
    ContractReport report{condition ? condition : "", sourceFile ? sourceFile : "", function ? function : "", line};
    std::function<bool(const ContractReport&)> handler;
    {
        // Only the copy is made under the lock; the handler then runs unlocked, so it may itself
        // call SetContractHandler.
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    if (handler) return handler(report);
    std::fprintf(stderr, "contract violated: %s (%s, %s, line %d)\n", report.condition.c_str(),
                 report.sourceFile.c_str(), report.function.c_str(), report.line);
    return false;
}

bool IsDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field holds the tracer's process id, 0 for none; stoi skips the tab after the
        // ten-character label.
        if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) != 0;
    }
    return false;
}

void BreakIntoDebugger() { std::raise(SIGTRAP); }

void SetContractHandler(std::function<bool(const ContractReport&)> handler) {
    std::lock_guard lock(HandlerMutex());
    Handler() = std::move(handler);
}

} // namespace orvcore::debug
