#pragma once
// A child process on a pseudo-terminal of a given size, with TERM=xterm, and
// the screen it draws there read back by a terminal emulator.
#include "PtyChild.h"
#include "TerminalScreen.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace dialogtest {

class PtyScreen {
public:
    // The child runs body and exits with 0 when it returns.
    PtyScreen(int rows, int cols, const std::function<void()>& body) : screen_(rows, cols), pty_(rows, cols, body) {}

    void Send(const std::string& keys) {
        if (!pty_.Send(keys)) throw std::runtime_error("write to the terminal");
    }
    // As a person resizing the window: the child gets SIGWINCH.
    void Resize(int rows, int cols) {
        Pump(0);
        pty_.Resize(rows, cols);
        screen_.Resize(rows, cols);
    }

    // Reads what the child draws until the screen satisfies the condition.
    bool WaitFor(const std::function<bool(const TerminalScreen&)>& ready, int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            Pump(20);
            if (ready(screen_)) return true;
            if (std::chrono::steady_clock::now() > end) return false;
        }
    }
    bool WaitForText(const std::string& text) {
        return WaitFor([&](const TerminalScreen& s) { return s.Contains(text); });
    }

    // The child's exit status once it has ended, -1 when it did not in time
    // or did not exit by itself.
    int Finish(int timeoutMs = 10000) { return pty_.Wait(timeoutMs, Feed()); }

    // Reads what is there, waiting up to waitMs for the first bytes.
    void Pump(int waitMs) { pty_.Pump(waitMs, Feed()); }

    const TerminalScreen& Screen() const { return screen_; }

private:
    fixture::PtyChild::Sink Feed() {
        return [this](std::string_view text) { screen_.Feed(text); };
    }

    TerminalScreen screen_;
    fixture::PtyChild pty_;
};

// The row holding a label, or empty when none does.
inline std::string RowOf(const TerminalScreen& screen, const std::string& label) {
    const int r = screen.FindRow(label);
    return r < 0 ? std::string() : screen.Row(r);
}

} // namespace dialogtest
