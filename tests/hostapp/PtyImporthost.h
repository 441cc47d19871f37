#pragma once
// The built importhost run on a pseudo-terminal, as a person runs the
// settings dialog: keys are typed into it and the terminal's modes are
// compared before and after.
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>
#include <vector>

class PtyImporthost {
public:
    explicit PtyImporthost(std::vector<std::string> args) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        if (::tcgetattr(slave_, &before_) != 0) throw std::runtime_error("tcgetattr");
        args.insert(args.begin(), IMPORTHOST_PATH);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(master_);
            if (::login_tty(slave_) != 0) ::_exit(126);
            ::setenv("TERM", "xterm", 1);
            ::unsetenv("LINES");
            ::unsetenv("COLUMNS");
            ::signal(SIGINT, SIG_DFL);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // The slave stays open here, so its modes can be read once the child has gone.
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~PtyImporthost() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(slave_);
    }
    PtyImporthost(const PtyImporthost&) = delete;
    PtyImporthost& operator=(const PtyImporthost&) = delete;

    // Waits until the child has written text (the dialog is drawn once its
    // buttons are).
    bool WaitFor(const std::string& text, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            Pump(20);
        }
        return true;
    }

    void Send(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    void Signal(int sig) { ::kill(pid_, sig); }

    // The exit status, or -1 for a child that did not exit by itself in time.
    int Finish(int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) return -1;
            Pump(20);
        }
        reaped_ = true;
        Pump(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Whether the terminal is left in the modes it had before the run.
    bool TerminalRestored() const {
        termios after{};
        if (::tcgetattr(slave_, &after) != 0) return false;
        return after.c_lflag == before_.c_lflag && after.c_iflag == before_.c_iflag &&
               after.c_oflag == before_.c_oflag && std::memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc) == 0;
    }

    const std::string& Output() const { return out_; }

private:
    void Pump(int waitMs) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0) out_.append(buffer, static_cast<std::size_t>(n));
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    termios before_{};
    std::string out_;
};
