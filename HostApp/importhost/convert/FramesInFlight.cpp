#include "FramesInFlight.h"

#include <algorithm>
#include <unistd.h>

std::size_t BytesPerFrameInWork(int32_t width, int32_t height) {
    constexpr std::size_t kFrameBytesPerPixel = 16;    // float B, G, R, A
    constexpr std::size_t kEncoderBytesPerPixel = 16;  // float R, G, B, A for an EXR; less for the others
    const auto pixels = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    return pixels * (kFrameBytesPerPixel + kEncoderBytesPerPixel);
}

std::size_t RunMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageBytes = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0) return 0;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageBytes) / 4;
}

int FramesInFlight(int threads, std::size_t bytesPerFrame, std::size_t budgetBytes) {
    const int wanted = std::max(threads, 1);
    if (bytesPerFrame == 0 || budgetBytes == 0) return wanted;  // nothing known to bound it by
    const std::size_t fit = budgetBytes / bytesPerFrame;
    return static_cast<int>(std::clamp<std::size_t>(fit, 1, static_cast<std::size_t>(wanted)));
}
