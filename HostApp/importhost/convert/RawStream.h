#pragma once
#include "hostlib/ImageWriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Raw frames on standard output, whole and in frame order, whichever host
// thread finishes a frame first. Frames are numbered by their place in the
// run (0, 1, ...); a place that yields no frame is passed over. Workers run
// at most `window` places ahead of the writer, which bounds the memory held.
// Each frame is encoded in bands on `copyThreads` threads, and its buffer is
// used again for a later frame once written.
class RawStream {
public:
    RawStream(hostlib::RawPixels pixels, int width, int height, std::size_t window, int fd, int copyThreads = 1);

    hostlib::RawPixels Pixels() const { return pixels_; }
    // Waits until place may be worked on; false once the stream has stopped
    // (the reader went away) or stop is set.
    bool WaitForTurn(std::size_t place, const std::atomic<bool>& stop);
    // The frame for place; false and a reason when it does not fit the
    // stream, and the place is then still to be passed over.
    bool Put(std::size_t place, const hostlib::Frame& frame, std::string& error);
    // A place that yields no frame. Every place is Put or passed over once.
    void PassOver(std::size_t place);

    // Called with each place whose frame is wholly written, in order, on the
    // thread that wrote it; set before the first Put.
    void OnWritten(std::function<void(std::size_t place)> written) { onWritten_ = std::move(written); }

    bool Broken() const { return broken_; }     // the reader closed the pipe, or writing failed
    std::string Failure() const;                // why, once Broken
    std::size_t FramesWritten() const;

private:
    void Deliver(std::size_t place, std::vector<uint8_t> bytes);  // bytes empty: passed over
    bool WriteAll(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> TakeBuffer();
    bool Encode(const hostlib::Frame& frame, uint8_t* out) const;

    const hostlib::RawPixels pixels_;
    const int width_, height_;
    const std::size_t window_;
    const int fd_;
    const int copyThreads_;
    mutable std::mutex mutex_;
    std::condition_variable advanced_;
    std::size_t next_ = 0;                                 // the place to write next
    std::map<std::size_t, std::vector<uint8_t>> waiting_;  // done, not yet their turn
    std::vector<std::vector<uint8_t>> spare_;              // written, to be filled again
    std::mutex writeMutex_;                                // one writer at a time, in order
    std::size_t written_ = 0;
    std::atomic<bool> broken_{false};
    std::string failure_;
    std::function<void(std::size_t)> onWritten_;
};
