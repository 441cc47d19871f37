#include "ShotInput.h"

#include "hostlib/SettingsSidecar.h"
#include "orvcore/threads/ProcessCpus.h"

#include <algorithm>
#include <exception>
#include <fmt/core.h>
#include <filesystem>
#include <mutex>
#include <thread>

std::size_t ShotInput::FirstExisting() const {
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].exists) return i;
    return frames.size();
}

std::string ShotInput::SettingsPathOf(std::size_t i) const {
    if (!IsSequence() || HasOwnSettings(i) || shotSettingsPath.empty()) return hostlib::SidecarPath(frames[i].path);
    return shotSettingsPath;
}

ShotInput ResolveShotInput(const std::string& argument, const std::string& framesOption) {
    ShotInput in;
    std::error_code ec;
    // A file that exists under the very name is that file, % or # in it or not.
    if (!std::filesystem::exists(argument, ec)) in.pattern = hostlib::ParseSequencePattern(argument, in.error);
    if (!in.error.empty()) return in;
    std::optional<hostlib::FrameRange>& range = in.range;
    if (!framesOption.empty()) {
        if (in.pattern && in.pattern->range) {
            in.error = fmt::format("{} gives its frames in its name; --frames cannot give others", argument);
            return in;
        }
        range = hostlib::ParseFrameRange(framesOption, in.error);
        if (!range) {
            in.error = "--frames: " + in.error;
            return in;
        }
    } else if (in.pattern) {
        range = in.pattern->range;
    }
    if (!in.pattern) {
        if (range) {
            in.error = "--frames needs a sequence name such as shot.######.dpx";
            return in;
        }
        in.frames.push_back({0, argument, std::filesystem::exists(argument, ec)});
        return in;
    }
    hostlib::ResolvedSequence shot = hostlib::ResolveSequence(*in.pattern, range);
    in.frames = std::move(shot.frames);
    in.span = std::move(shot.span);
    if (auto lowest = hostlib::LowestFrameOnDisk(*in.pattern)) {
        in.shotSettingsFrame = lowest->path;
        in.shotSettingsPath = hostlib::SidecarPath(lowest->path);
    }
    in.ownSettings_.resize(in.frames.size());
    for (std::size_t i = 0; i < in.frames.size(); ++i) {
        const std::string own = hostlib::SidecarPath(in.frames[i].path);
        std::error_code ec;
        in.ownSettings_[i] = in.frames[i].exists && own != in.shotSettingsPath && std::filesystem::exists(own, ec);
    }
    return in;
}

std::string CheckOutputRange(const ShotInput& in, const hostlib::SequencePattern& out) {
    if (!out.range) return {};
    const auto text = [](const hostlib::FrameRange& r) {
        return r.step == 1 ? fmt::format("{}-{}", r.first, r.last) : fmt::format("{}-{}:{}", r.first, r.last, r.step);
    };
    if (in.range && in.range->first == out.range->first && in.range->last == out.range->last &&
        in.range->step == out.range->step)
        return {};
    // Frames keep their numbers: a range of other numbers would renumber them.
    return fmt::format("the output name gives the frames {}, which are not the frames converted ({}); frames keep "
                       "their numbers",
                       text(*out.range), in.range ? text(*in.range) : std::string("those on disk"));
}

void RunParallel(std::size_t count, int threads, const std::function<void(std::size_t)>& job,
                 const std::atomic<bool>* stop) {
    std::atomic<std::size_t> next{0};
    // A job that throws (an output stream that no longer takes writes) stops
    // the others and is rethrown here, never out of a thread.
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto worker = [&] {
        for (;;) {
            if ((stop && stop->load()) || failed.load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                job(i);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                failed = true;
                return;
            }
        }
    };
    const int n = std::max(1, std::min<int>(threads, static_cast<int>(std::max<std::size_t>(count, 1))));
    std::vector<std::thread> pool;
    for (int t = 1; t < n; ++t) pool.emplace_back(worker);
    worker();
    for (auto& th : pool) th.join();
    if (failure) std::rethrow_exception(failure);
}

int DefaultThreads() { return orvcore::threads::AllowedCpuCount(); }
