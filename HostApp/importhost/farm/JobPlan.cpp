#include "JobPlan.h"

#include <fmt/core.h>

namespace farm {

int64_t JobPlan::Frames() const {
    int64_t n = 0;
    for (const Task& t : tasks) n += t.frames;
    return n;
}

JobPlan PlanChunks(const std::vector<int64_t>& needed, int64_t step, int64_t chunk) {
    JobPlan plan;
    plan.step = step;
    for (std::size_t i = 0; i < needed.size(); ++i) {
        if (plan.tasks.empty() || plan.tasks.back().frames >= chunk) plan.tasks.emplace_back();
        Task& task = plan.tasks.back();
        if (!task.runs.empty() && task.runs.back().last + step == needed[i]) task.runs.back().last = needed[i];
        else task.runs.push_back({needed[i], needed[i]});
        ++task.frames;
    }
    return plan;
}

std::string RunText(const FrameRun& run, int64_t step) {
    if (run.first == run.last) return fmt::format("{}", run.first);
    if (step == 1) return fmt::format("{}-{}", run.first, run.last);
    return fmt::format("{}-{}:{}", run.first, run.last, step);
}

} // namespace farm
