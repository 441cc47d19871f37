#include "Progress.h"

#include <cstdio>
#include <fmt/core.h>

Progress::Progress(std::size_t total, bool enabled) : total_(total), enabled_(enabled) {}

double Progress::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Advance(std::size_t done) {
    done_ = done;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done_ < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    Draw();
}

void Progress::Message(const std::string& line) {
    if (enabled_) fmt::print(stderr, "\r\033[K");
    fmt::print(stderr, "{}\n", line);
    if (enabled_) Draw();
}

void Progress::Finish() {
    if (!enabled_) return;
    Draw();
    fmt::print(stderr, "\n");
}

void Progress::Draw() {
    constexpr int kWidth = 30;
    const double seconds = Seconds();
    const double fps = seconds > 0 ? done_ / seconds : 0;
    const int filled = total_ ? static_cast<int>(kWidth * done_ / total_) : kWidth;
    const double left = fps > 0 ? (total_ - done_) / fps : 0;
    fmt::print(stderr, "\r[{}{}] {}/{} frames  {:.1f} fps  {:d}:{:02d} left\033[K", std::string(filled, '#'),
               std::string(kWidth - filled, '.'), done_, total_, fps, static_cast<int>(left) / 60,
               static_cast<int>(left) % 60);
    std::fflush(stderr);
}
