/*
 * Draws a run's progress on standard error and writes the same counts as text blocks to a separate
 * stream. Advance stores the count, then decides by two separate timers whether a block or a
 * redraw is due. Message and Finish draw regardless of the timers, and Draw and Report both take
 * their rate from Seconds, the average since the object was made. ReportTo has to come first for
 * blocks to be written.
 */
#include "Progress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <fmt/core.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int TerminalColumns() {
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

// 90061.5 s -> "25:01:01.500000"
std::string OutTime(double seconds) {
    // Adding 0.5 rounds to the nearest microsecond before the integer divisions split it up, so no
    // field can show 60 seconds.
    const auto us = static_cast<int64_t>(seconds * 1e6 + 0.5);
    return fmt::format("{:02d}:{:02d}:{:02d}.{:06d}", us / 3'600'000'000, us / 60'000'000 % 60, us / 1'000'000 % 60,
                       us % 1'000'000);
}

} // namespace

std::string ProgressLine(std::size_t done, std::size_t total, double fps, int columns) {
    // Capping done at total keeps the unsigned subtraction from wrapping. Without a rate yet, the
    // time left shows as 0:00.
    const double left = fps > 0 ? static_cast<double>(total - std::min(done, total)) / fps : 0;
    const std::string count = fmt::format("{}/{} frame{}", done, total, total == 1 ? "" : "s");
    const std::string rate = fmt::format("  {:.1f} fps", fps);
    const std::string eta = fmt::format("  {:d}:{:02d} left", static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    const int room = columns - 1;  // the last column would wrap on some terminals
    constexpr int kWidest = 30, kNarrowest = 10;
    const std::string tails[] = {count + rate + eta, count + rate, count};
    for (std::size_t i = 0; i < std::size(tails); ++i) {
        const std::string& tail = tails[i];
        const bool last = i + 1 == std::size(tails);
        // The 3 is two brackets and a space. At 40 columns "12/40 frames  24.1 fps  0:01 left"
        // takes 33, leaving 39 - 3 - 33 = 3, under 10; without the time left the tail is 22 and
        // the bar gets 14, of which 14 * 12 / 40 = 4 are filled.
        const int bar = std::min(kWidest, room - 3 - static_cast<int>(tail.size()));
        if (bar < kNarrowest && !last) continue;
        if (bar < 1) return tail.substr(0, static_cast<std::size_t>(std::max(room, 0)));
        const int filled = total ? static_cast<int>(static_cast<std::size_t>(bar) * std::min(done, total) / total) : bar;
        return fmt::format("[{}{}] {}", std::string(static_cast<std::size_t>(filled), '#'),
                           std::string(static_cast<std::size_t>(bar - filled), '.'), tail);
    }
    return count;
}

Progress::Progress(std::size_t total, bool bar) : total_(total), bar_(bar) {}

void Progress::ReportTo(std::FILE* report, double streamFps) {
    report_ = report;
    // Report divides by this, so a rate of zero or less falls back to 24.
    streamFps_ = streamFps > 0 ? streamFps : 24.0;
}

double Progress::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Advance(std::size_t done) {
    done_ = done;
    const auto now = std::chrono::steady_clock::now();
    if (report_ && now - lastReport_ >= std::chrono::milliseconds(500)) {
        lastReport_ = now;
        Report(false);
    }
    if (!bar_) return;
    // The last frame is drawn even inside the 100 ms, so the bar doesn't stop short of the total.
    if (done_ < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    Draw();
}

void Progress::Message(const std::string& line) {
    if (bar_) fmt::print(stderr, "\r\033[K");
    fmt::print(stderr, "{}\n", line);
    if (bar_) Draw();
}

void Progress::Finish() {
    if (report_) Report(true);
    if (!bar_) return;
    Draw();
    fmt::print(stderr, "\n");
}

void Progress::Draw() {
    const double seconds = Seconds();
    const double fps = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    // The erase after the text removes what a longer earlier line left behind.
    fmt::print(stderr, "\r{}\033[K", ProgressLine(done_, total_, fps, TerminalColumns()));
    std::fflush(stderr);
}

void Progress::Report(bool end) {
    if (!reportError_.empty()) return;
    const double seconds = Seconds();
    const double fps = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    const double outTime = static_cast<double>(done_) / streamFps_;
    const std::string block =
        fmt::format("frame={}\ntotal_frames={}\nfps={:.2f}\nout_time_us={}\nout_time={}\nprogress={}\n", done_, total_,
                    fps, static_cast<int64_t>(outTime * 1e6 + 0.5), OutTime(outTime), end ? "end" : "continue");
    // Cleared first, so that a stale code is not reported when the write fails without setting
    // one. The flush brings a full disk to light at this block rather than later.
    errno = 0;
    if (std::fwrite(block.data(), 1, block.size(), report_) != block.size() || std::fflush(report_) != 0)
        reportError_ = errno ? std::strerror(errno) : "write failed";
}
