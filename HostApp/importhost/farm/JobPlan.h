#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace farm {

// Frames first, first + step, ..., last of a shot.
struct FrameRun {
    int64_t first = 0;
    int64_t last = 0;
};

// What one task of the array converts.
struct Task {
    std::vector<FrameRun> runs;
    int64_t frames = 0;
};

// A job's frames cut into tasks.
struct JobPlan {
    int64_t step = 1;
    std::vector<Task> tasks;

    int64_t Frames() const;
};

// Frames per task unless --chunk says otherwise. Fixed, not fitted to the
// shot: a frame's cost is not known before it is converted, and a fixed cut
// keeps a resubmission's tasks like the first job's. 200 frames at 0.3-1 s
// each on one CPU is a few minutes, little next to the scheduler's seconds per
// task and little to lose to a cancel; and a 150,000-frame feature stays
// within a cluster's default limit of 1001 array tasks.
inline constexpr int64_t kDefaultChunk = 200;

// No job is ever this large; a manifest that says otherwise is damaged.
inline constexpr int64_t kMaxJobFrames = 10'000'000;

// needed: ascending frame numbers on the grid of step. Each task gets chunk
// of them (the last fewer), as runs of neighbours on the grid.
JobPlan PlanChunks(const std::vector<int64_t>& needed, int64_t step, int64_t chunk);

// "12-24", "7", "1-11:2": one run as convert --frames takes it.
std::string RunText(const FrameRun& run, int64_t step);

} // namespace farm
