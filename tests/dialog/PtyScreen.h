#pragma once
// A child process on a pseudo-terminal of a given size, with TERM=xterm, and
// the screen it draws there read back by a terminal emulator.
#include "TerminalScreen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace dialogtest {

class PtyScreen {
public:
    // The child runs body and exits with 0 when it returns.
    PtyScreen(int rows, int cols, const std::function<void()>& body) : screen_(rows, cols) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            ::setenv("TERM", "xterm", 1);
            ::unsetenv("LINES");
            ::unsetenv("COLUMNS");
            ::signal(SIGINT, SIG_DFL);
            body();
            ::_exit(0);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyScreen() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    PtyScreen(const PtyScreen&) = delete;
    PtyScreen& operator=(const PtyScreen&) = delete;

    void Send(const std::string& keys) {
        if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            throw std::runtime_error("write to the terminal");
    }
    // As a person resizing the window: the child gets SIGWINCH.
    void Resize(int rows, int cols) {
        Pump(0);
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        ::ioctl(master_, TIOCSWINSZ, &size);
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
    int Finish(int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) return -1;
            Pump(20);
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads what is there, waiting up to waitMs for the first bytes.
    void Pump(int waitMs) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
            screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }

    const TerminalScreen& Screen() const { return screen_; }

private:
    TerminalScreen screen_;
    pid_t pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
};

// The row holding a label, or empty when none does.
inline std::string RowOf(const TerminalScreen& screen, const std::string& label) {
    const int r = screen.FindRow(label);
    return r < 0 ? std::string() : screen.Row(r);
}

} // namespace dialogtest
