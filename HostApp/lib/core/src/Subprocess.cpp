/*
 * Runs external commands without a shell, either collecting their output under a time limit or
 * starting them and moving on. RunCommand makes two pipes, spawns the command, lets Collect drain
 * its output and then lets Reap fetch its exit status. One deadline covers both stages, so the
 * timeout limits the whole run. StartCommand uses the same Spawn with the output discarded.
 */
#include "hostlib/Subprocess.h"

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
#include <thread>
#include <unistd.h>

extern char** environ;

namespace hostlib {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, with -1 for none, so Close may be called early and the destructor then does
// nothing.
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
    // Close-on-exec keeps the pipe ends out of the child, except for the copies Spawn makes on its
    // standard streams.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read.Reset(fds[0]);
    write.Reset(fds[1]);
    return true;
}

// Drops line ends and blanks at the end, then flattens the rest: "a\nb\r\n" becomes "a b".
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

// argv[0] from PATH, standard input from /dev/null, standard output and
// error to the descriptors given (-1: /dev/null); posix_spawnp's answer.
int Spawn(const std::vector<std::string>& argv, int out, int err, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    for (const auto& [fd, target] : {std::pair{out, STDOUT_FILENO}, std::pair{err, STDERR_FILENO}}) {
        // The duplicate does not inherit close-on-exec, so it stays open in the command.
        if (fd >= 0) posix_spawn_file_actions_adddup2(&actions, fd, target);
        else posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay alive for the spawn call; the
    // list needs at least one entry, as args[0] names the program.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

// Reads both pipes until they close; false when the deadline came first.
bool Collect(Fd& outRead, Fd& errRead, Clock::time_point deadline, CommandResult& r) {
    // Both pipes are watched together: reading one to its end first could hang when the command
    // fills the other and blocks.
    std::array<pollfd, 2> fds{pollfd{outRead.Get(), POLLIN, 0}, pollfd{errRead.Get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&r.out, &r.err};
    std::array<char, 8192> buf;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        // Waits at most a second at a time, which also keeps a long timeout within poll's int.
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[i].fd, buf.data(), buf.size());
            // End of file or a real read error sets the entry to -1; poll skips negative
            // descriptors, and the loop ends when both are closed.
            if (got > 0) sinks[i]->append(buf.data(), static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR) fds[i].fd = -1;
        }
    }
    return true;
}

// Waits for the command's end until the deadline, then kills it; false when
// it had to be killed.
bool Reap(pid_t pid, Clock::time_point deadline, bool timedOut, int& status) {
    // A command that closed its output may still not end.
    while (!timedOut) {
        // Checks without blocking, about every 10 ms, so that the deadline can still be noticed.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) timedOut = true;
        else ::usleep(10'000);
    }
    ::kill(pid, SIGKILL);
    // A killed child must still be waited for, or it would remain as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

std::string StartFailure(const std::string& program, int spawned, std::string_view missingHint) {
    if (spawned != ENOENT) return fmt::format("{}: cannot be started: {}", program, std::strerror(spawned));
    if (missingHint.empty()) return fmt::format("{}: not found", program);
    return fmt::format("{}: not found ({})", program, missingHint);
}

} // namespace

// Prefers standard error, then standard output, and names the exit status when the chosen text is
// blank.
std::string CommandResult::Why() const {
    if (!ran) return error;
    const std::string said = OneLine(err.empty() ? out : err);
    if (!said.empty()) return said;
    return fmt::format("exit status {}", exitStatus);
}

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         std::string_view missingHint) {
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
    pid_t pid = -1;
    const int spawned = Spawn(argv, outWrite.Get(), errWrite.Get(), pid);
    // The parent must close its write ends, or the pipes would never report end of file and
    // Collect would wait until the deadline.
    outWrite.Close();
    errWrite.Close();
    if (spawned != 0) {
        r.error = StartFailure(argv[0], spawned, missingHint);
        return r;
    }
    // started says the process was created; ran is set only when it exited by itself, whatever its
    // status.
    r.started = true;
    const auto deadline = Clock::now() + timeout;
    const bool collected = Collect(outRead, errRead, deadline, r);
    int status = 0;
    if (!Reap(pid, deadline, !collected, status)) {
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

bool StartCommand(const std::vector<std::string>& argv) {
    pid_t pid = -1;
    if (argv.empty() || Spawn(argv, -1, -1, pid) != 0) return false;
    // The detached thread only collects the exit status, so the finished child does not linger as
    // a zombie; the caller never learns the result.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace hostlib
