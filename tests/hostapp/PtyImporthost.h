#pragma once
// The built importhost run on a pseudo-terminal, as a person runs the
// settings dialog: keys are typed into it and the terminal's modes are
// compared before and after.
#include "PtyChild.h"

#include <chrono>
#include <string>
#include <vector>

class PtyImporthost {
public:
    explicit PtyImporthost(std::vector<std::string> args, int rows = 24, int cols = 80)
        : pty_(rows, cols, fixture::Exec(WithProgram(std::move(args)))) {}

    // Waits until the child has written text (the dialog is drawn once its
    // buttons are).
    bool WaitFor(const std::string& text, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            pty_.Pump(20, Keep());
        }
        return true;
    }

    void Send(const std::string& keys) { (void)pty_.Send(keys); }
    void Signal(int sig) { pty_.Signal(sig); }

    // The exit status, or -1 for a child that did not exit by itself in time.
    int Finish(int timeoutMs = 20000) {
        const int status = pty_.Wait(timeoutMs, Keep());
        if (pty_.Ended()) pty_.Pump(0, Keep());
        return status;
    }

    // Whether the terminal is left in the modes it had before the run.
    bool TerminalRestored() const { return pty_.TerminalRestored(); }

    const std::string& Output() const { return out_; }

private:
    static std::vector<std::string> WithProgram(std::vector<std::string> args) {
        args.insert(args.begin(), IMPORTHOST_PATH);
        return args;
    }
    fixture::PtyChild::Sink Keep() {
        return [this](std::string_view text) { out_.append(text); };
    }

    fixture::PtyChild pty_;
    std::string out_;
};
