#include "ShotReader.h"

#include "ModuleHost.h"
#include "OutputAlpha.h"
#include "hostlib/FrameStore.h"

#include <algorithm>
#include <cerrno>

namespace pyhost {

ShotReader::ShotReader(const std::string& name, const std::string& range)
    : name_(name), input_(ResolveShotInput(name, range)) {
    if (!input_.error.empty()) throw UsageError(input_.error);
    if (!input_.IsSequence())
        throw UsageError(name + " is one file, not a shot such as shot.######.dpx; open() reads it");
    alpha_ = OutputHasAlpha(input_, DefaultThreads());
}

std::vector<int64_t> ShotReader::Frames() const {
    std::vector<int64_t> numbers;
    for (const auto& f : input_.frames)
        if (f.exists) numbers.push_back(f.number);
    return numbers;
}

std::vector<std::pair<int64_t, int64_t>> ShotReader::Gaps() const {
    std::vector<std::pair<int64_t, int64_t>> gaps;
    for (const auto& run : input_.span.missing) gaps.emplace_back(run.first, run.last);
    return gaps;
}

std::shared_ptr<ClipReader> ShotReader::Clip(int64_t n) const {
    const auto& frames = input_.frames;
    const auto it = std::find_if(frames.begin(), frames.end(),
                                 [n](const hostlib::SequenceFrame& f) { return f.number == n && f.exists; });
    if (it == frames.end()) throw FileError(ENOENT, input_.NameOf(n));
    const auto i = static_cast<std::size_t>(it - frames.begin());
    return std::make_shared<ClipReader>(it->path, input_.SettingsPathOf(i));
}

namespace {

// Frames decoded at once: no more than the host's frame store keeps, as
// every frame past those is mapped and faulted in afresh (at 15 frames of 4K
// float in flight that was over half the time, in the kernel).
std::size_t FramesAtOnce(const ShotReader& shot, const std::vector<int64_t>& numbers, int threads) {
    std::size_t n = static_cast<std::size_t>(std::max(1, threads));
    if (numbers.empty()) return 1;
    try {
        const auto first = shot.Clip(numbers.front())->Report();
        // As the largest layout takes it.
        const auto frameBytes = std::max<std::size_t>(
            1, static_cast<std::size_t>(first->width) * static_cast<std::size_t>(first->height) * 16);
        n = std::min(n, std::max<std::size_t>(1, hostlib::kFrameStorePoolBytes / frameBytes));
    } catch (const std::exception&) {
        // The frame fails in its place when it is read.
    }
    return std::min(n, numbers.size());
}

} // namespace

FramesAhead::FramesAhead(std::shared_ptr<const ShotReader> shot, RgbRequest request, std::string preset,
                         std::vector<std::string> sets, int threads)
    : shot_(std::move(shot)), request_(request), preset_(std::move(preset)), sets_(std::move(sets)),
      numbers_(shot_->Frames()) {
    const std::size_t workers = FramesAtOnce(*shot_, numbers_, threads);
    // The threads the frames in flight leave over make each frame's image.
    request_.threads = std::max(1, threads / static_cast<int>(workers));
    window_ = workers + 2;
    for (std::size_t t = 0; t < workers; ++t) pool_.emplace_back([this] { Work(); });
}

FramesAhead::~FramesAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (auto& t : pool_) t.join();
}

FramesAhead::Item FramesAhead::Decode(std::size_t index) const {
    Item item;
    item.number = numbers_[index];
    try {
        const auto clip = shot_->Clip(item.number);
        item.image = ReadRgb(*clip, request_, clip->RecordFor(preset_, sets_));
    } catch (...) {
        item.error = std::current_exception();
    }
    return item;
}

void FramesAhead::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] {
            return stop_ || started_ >= numbers_.size() || started_ < delivered_ + window_;
        });
        if (stop_ || started_ >= numbers_.size()) return;
        const std::size_t index = started_++;
        lock.unlock();
        Item item = Decode(index);
        lock.lock();
        done_.emplace(index, std::move(item));
        changed_.notify_all();
    }
}

std::optional<FramesAhead::Item> FramesAhead::Next() {
    std::unique_lock lock(mutex_);
    if (delivered_ >= numbers_.size()) return std::nullopt;
    changed_.wait(lock, [this] { return done_.contains(delivered_); });
    auto node = done_.extract(delivered_++);
    changed_.notify_all();
    // Those decoding and waiting, and the one the reader holds.
    if (!reservation_ && node.mapped().image) reservation_.emplace((window_ + 1) * node.mapped().image->bytes);
    return std::move(node.mapped());
}

} // namespace pyhost
