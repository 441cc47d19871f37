#pragma once
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

// A run's progress: a bar on a terminal (frames done, frames per second, time
// left), fitted to the terminal's width, and for scripts key=value blocks
// (frame, fps, out_time, progress=continue|end, as encoders write them).
// Disabled, the bar only prints messages. Not thread-safe: callers serialise.
class Progress {
public:
    Progress(std::size_t total, bool bar);
    bool Enabled() const { return bar_; }
    // Blocks go to report (not owned) every half second and at the end;
    // streamFps turns frames into out_time.
    void ReportTo(std::FILE* report, double streamFps);
    void Advance(std::size_t done);
    // A line above the bar (a failure, say).
    void Message(const std::string& line);
    void Finish();
    double Seconds() const;
    // Why a block could not be written, empty while all were; after a
    // failure no further block is tried.
    const std::string& ReportError() const { return reportError_; }

private:
    void Draw();
    void Report(bool end);
    std::size_t total_;
    std::size_t done_ = 0;
    bool bar_;
    std::FILE* report_ = nullptr;
    std::string reportError_;
    double streamFps_ = 24.0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDraw_{};
    std::chrono::steady_clock::time_point lastReport_{};
};

// The bar's line for a terminal `columns` wide, never as wide: "[###...]
// 12/40 frames  24.1 fps  0:03 left", the bar shortened first, then the time
// left and the rate left out.
std::string ProgressLine(std::size_t done, std::size_t total, double fps, int columns);
