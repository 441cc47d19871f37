/*
 * Puts frames finished in any order onto one descriptor in the order of their places. A worker
 * calls WaitForTurn, then Put, or PassOver for a place without a frame; both end in Deliver, which
 * queues the bytes and writes them if no other thread is writing. mutex_ guards the queue, next_
 * and the spare buffers, while writeMutex_ admits one writer at a time. Every place has to be
 * delivered, since next_ cannot move past a missing one.
 */
#include "RawStream.h"

#include "ShotInput.h"

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fmt/core.h>
#include <unistd.h>

// A window of 0 would let WaitForTurn admit no place at all, so it is raised to 1.
RawStream::RawStream(hostlib::RawPixels pixels, int width, int height, std::size_t window, int fd, int copyThreads)
    : pixels_(pixels), width_(width), height_(height), window_(window < 1 ? 1 : window), fd_(fd),
      copyThreads_(copyThreads < 1 ? 1 : copyThreads) {}

bool RawStream::WaitForTurn(std::size_t place, const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    // Polled: a signal handler sets stop and cannot notify.
    while (place >= next_ + window_ && !broken_ && !stop.load())
        advanced_.wait_for(lock, std::chrono::milliseconds(50));
    return !broken_ && !stop.load();
}

// On false nothing was delivered, so the caller still owes this place a PassOver.
bool RawStream::Put(std::size_t place, const hostlib::Frame& frame, std::string& error) {
    if (frame.args.width != width_ || frame.args.height != height_) {
        error = fmt::format("{} x {}, not the stream's {} x {}; left out of the stream", frame.args.width,
                            frame.args.height, width_, height_);
        return false;
    }
    std::vector<uint8_t> bytes = TakeBuffer();
    if (!Encode(frame, bytes.data())) {
        error = "the frame's layout or size cannot be read; left out of the stream";
        return false;
    }
    Deliver(place, std::move(bytes));
    return true;
}

// A frame's worth of memory: a written frame's when there is one, so frames
// after the first few cost no fresh pages.
std::vector<uint8_t> RawStream::TakeBuffer() {
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            std::vector<uint8_t> bytes = std::move(spare_.back());
            spare_.pop_back();
            return bytes;
        }
    }
    return std::vector<uint8_t>(hostlib::RawFrameBytes(pixels_, width_, height_));
}

bool RawStream::Encode(const hostlib::Frame& frame, uint8_t* out) const {
    if (copyThreads_ == 1) return hostlib::EncodeRawFrame(frame, pixels_, out);
    // A few bands a thread, so a slow one holds up little.
    const int bands = std::min(4 * copyThreads_, std::max(height_, 1));
    // Rounded up so that no row is left out: 1080 rows in 32 bands give 34 each, and the last band
    // starts at row 1054 with 26 left.
    const int rows = (height_ + bands - 1) / bands;
    std::atomic<bool> ok{true};
    RunParallel(static_cast<std::size_t>(bands), copyThreads_, [&](std::size_t b) {
        if (!hostlib::EncodeRawRows(frame, pixels_, out, static_cast<int>(b) * rows, rows)) ok = false;
    });
    return ok;
}

// Empty bytes mark a gap: next_ moves on, with nothing written or counted.
void RawStream::PassOver(std::size_t place) { Deliver(place, {}); }

void RawStream::Deliver(std::size_t place, std::vector<uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        waiting_[place] = std::move(bytes);
    }
    // Whoever holds the writer writes every frame whose turn has come, so
    // each is written once, in order, without holding mutex_ during the write.
    std::unique_lock writer(writeMutex_, std::try_to_lock);
    while (writer.owns_lock()) {
        for (;;) {
            std::vector<uint8_t> out;
            {
                std::lock_guard lock(mutex_);
                auto it = waiting_.find(next_);
                if (it == waiting_.end()) break;
                out = std::move(it->second);
                waiting_.erase(it);
            }
            // After a failure the queue is still drained without writing, so next_ keeps
            // advancing.
            const bool wrote = !out.empty() && !broken_ && WriteAll(out);
            std::size_t place = 0;
            {
                std::lock_guard lock(mutex_);
                if (wrote) ++written_;
                place = next_++;
                if (!out.empty() && spare_.size() + waiting_.size() < window_) spare_.push_back(std::move(out));
            }
            // Called without mutex_ but with writeMutex_ held, so calls come one at a time and in
            // order of place.
            if (wrote && onWritten_) onWritten_(place);
            advanced_.notify_all();
        }
        writer.unlock();
        // A frame delivered while the writer was letting go is not left waiting.
        std::lock_guard lock(mutex_);
        // Another thread may have queued next_ after the search above missed it and then failed to
        // get writeMutex_. If the retry fails too, its new holder takes over the queue.
        if (waiting_.count(next_) == 0) break;
        writer = std::unique_lock(writeMutex_, std::try_to_lock);
    }
}

bool RawStream::WriteAll(const std::vector<uint8_t>& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // A pipe may take only part of the bytes, so the rest is offered again from at.
        const ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before anything else can change errno. EPIPE arrives here only if SIGPIPE does
            // not end the process.
            const int error = n < 0 ? errno : EIO;
            std::lock_guard lock(mutex_);
            failure_ = error == EPIPE ? "the reader closed standard output" : std::strerror(error);
            broken_ = true;
            // Wakes the workers in WaitForTurn, which then return false.
            advanced_.notify_all();
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

std::string RawStream::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::size_t RawStream::FramesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}
