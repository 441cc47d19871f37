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

} // namespace pyhost
