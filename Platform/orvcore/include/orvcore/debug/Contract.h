#pragma once
#include <functional>
#include <string>

namespace orvcore::debug {

struct ContractReport {
    std::string condition;
    std::string sourceFile;
    std::string function;
    int line = 0;
};

// Reports a broken contract to the host; true asks the caller to break into
// an attached debugger before it raises the contract error.
bool BreakAfterContractDialog(const char* condition, const char* sourceFile, const char* function, int line);
bool IsDebuggerAttached();
// Breaks into the debugger (SIGTRAP); only called when one is attached.
void BreakIntoDebugger();

// Host-side setting: who sees contract reports. Default: standard error,
// answering false. An empty function restores the default.
void SetContractHandler(std::function<bool(const ContractReport&)> handler);

} // namespace orvcore::debug
