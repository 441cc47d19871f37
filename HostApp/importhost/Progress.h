#pragma once
#include <chrono>
#include <cstddef>
#include <string>

// A progress bar on a terminal: frames done, frames per second, time left.
// Disabled, it only prints messages. Not thread-safe: callers serialise.
class Progress {
public:
    Progress(std::size_t total, bool enabled);
    bool Enabled() const { return enabled_; }
    void Advance(std::size_t done);
    // A line above the bar (a failure, say).
    void Message(const std::string& line);
    void Finish();
    double Seconds() const;

private:
    void Draw();
    std::size_t total_;
    std::size_t done_ = 0;
    bool enabled_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDraw_{};
};
