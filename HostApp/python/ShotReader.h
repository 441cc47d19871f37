#pragma once
#include "ClipReader.h"
#include "RgbImage.h"
#include "ShotInput.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pyhost {

// A shot as importhost takes one: a sequence name, the frames on disk
// (those a range selects), each read with the shot's settings record or a
// record of its own beside it.
class ShotReader {
public:
    // range as --frames takes it ("1001-1100", "1-99:2"); empty: every frame
    // on disk. UsageError for a malformed name or range, or a single file.
    ShotReader(const std::string& name, const std::string& range);

    const std::string& Name() const { return name_; }
    const ShotInput& Input() const { return input_; }
    // The frame numbers with a file, lowest first.
    std::vector<int64_t> Frames() const;
    // The runs of numbers in the shot's span without a file.
    std::vector<std::pair<int64_t, int64_t>> Gaps() const;
    // Whether the shot's images carry alpha, as convert decides it: when any
    // frame on disk has alpha.
    bool Alpha() const { return alpha_; }
    // The clip of frame n. FileError (ENOENT) for a number without a file.
    std::shared_ptr<ClipReader> Clip(int64_t n) const;
    // The clip the shot's settings record is kept beside.
    const std::string& SettingsClip() const { return input_.shotSettingsFrame; }
    // True the first time only: what is said once for the shot's reads.
    bool FirstToSay() const { return !said_.exchange(true); }

private:
    std::string name_;
    ShotInput input_;
    bool alpha_ = false;
    mutable std::atomic<bool> said_{false};
};

// The frames of a shot decoded ahead on a pool of plain threads and handed
// out in frame order. At most `threads` frames decode at a time, and no
// frame starts more than threads + 2 frames ahead of the reader, so memory
// is bounded by the frames in flight however slow the reader is.
class FramesAhead {
public:
    struct Item {
        int64_t number = 0;
        std::optional<RgbImage> image;
        std::exception_ptr error;  // HostError or FileError
    };

    FramesAhead(std::shared_ptr<const ShotReader> shot, RgbRequest request, std::string preset,
                std::vector<std::string> sets, int threads);
    ~FramesAhead();
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;

    // The next frame in order, nullopt after the last; blocks. Call without
    // the interpreter's lock.
    std::optional<Item> Next();
    // The file of frame n.
    std::string Path(int64_t n) const { return shot_->Input().NameOf(n); }

private:
    void Work();
    Item Decode(std::size_t index) const;

    std::shared_ptr<const ShotReader> shot_;
    RgbRequest request_;
    std::string preset_;
    std::vector<std::string> sets_;
    std::vector<int64_t> numbers_;
    std::size_t window_;
    // Made with the first image, for the images in flight; ends after them.
    std::optional<ImagePoolReservation> reservation_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t started_ = 0;
    std::size_t delivered_ = 0;
    bool stop_ = false;
    std::map<std::size_t, Item> done_;
    std::vector<std::thread> pool_;
};

} // namespace pyhost
