#pragma once
#include <cstddef>
#include <memory>

namespace pyhost {

// Memory for the images the module hands to Python. A block goes back to a
// small pool when the array holding it is collected and serves the next
// image of its size, so a loop over 4K frames pays no fresh page faults per
// frame (as the host's frame store does for frames). Every byte of a block
// is written before an image is handed out.
struct ImageMemoryDeleter {
    std::size_t bytes = 0;
    void operator()(std::byte* block) const;
};
using ImageMemory = std::unique_ptr<std::byte[], ImageMemoryDeleter>;

ImageMemory TakeImageMemory(std::size_t bytes);

// While it lives the pool keeps `bytes` beyond its usual limit: room for the
// images a run over a shot's frames holds in flight, which would otherwise
// be mapped and faulted in afresh for every frame. What is over the limit
// when it ends is freed.
class ImagePoolReservation {
public:
    explicit ImagePoolReservation(std::size_t bytes);
    ~ImagePoolReservation();
    ImagePoolReservation(const ImagePoolReservation&) = delete;
    ImagePoolReservation& operator=(const ImagePoolReservation&) = delete;

private:
    std::size_t bytes_;
};

} // namespace pyhost
