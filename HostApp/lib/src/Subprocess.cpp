#include "Subprocess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace farm {

namespace {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    void Close() { Reset(); }

private:
    int fd_ = -1;
};

bool Pipe(Fd& read, Fd& write) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read.Reset(fds[0]);
    write.Reset(fds[1]);
    return true;
}

std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

} // namespace

std::string CommandResult::Why() const {
    if (!ran) return error;
    const std::string said = OneLine(err.empty() ? out : err);
    if (!said.empty()) return said;
    return fmt::format("exit status {}", exitStatus);
}

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    CommandResult r;
    if (argv.empty()) {
        r.error = "no command";
        return r;
    }
    Fd outRead, outWrite, errRead, errWrite;
    if (!Pipe(outRead, outWrite) || !Pipe(errRead, errWrite)) {
        r.error = fmt::format("{}: cannot make a pipe: {}", argv[0], std::strerror(errno));
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    outWrite.Close();
    errWrite.Close();
    if (spawned != 0) {
        r.error = spawned == ENOENT ? fmt::format("{}: not found (is Slurm's client installed and on PATH?)", argv[0])
                                    : fmt::format("{}: cannot be started: {}", argv[0], std::strerror(spawned));
        return r;
    }

    r.started = true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<pollfd, 2> fds{pollfd{outRead.Get(), POLLIN, 0}, pollfd{errRead.Get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&r.out, &r.err};
    bool timedOut = false;
    std::array<char, 8192> buf;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[i].fd, buf.data(), buf.size());
            if (got > 0) sinks[i]->append(buf.data(), static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR) fds[i].fd = -1;
        }
    }
    int status = 0;
    // A command that closed its output may still not end.
    while (!timedOut) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) timedOut = true;
        else ::usleep(10'000);
    }
    if (timedOut) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (timedOut) {
        r.error = fmt::format("{}: no answer in {} s; stopped", argv[0], timeout.count() / 1000);
        return r;
    }
    if (WIFEXITED(status)) {
        r.ran = true;
        r.exitStatus = WEXITSTATUS(status);
    } else {
        r.error = fmt::format("{}: ended by signal {}", argv[0], WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return r;
}

} // namespace farm
