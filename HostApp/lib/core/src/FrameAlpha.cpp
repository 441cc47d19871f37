/*
 * Overwrites the alpha of a frame in place with its layout's opaque value, leaving colour samples
 * alone. MakeOpaque checks the geometry and picks the sample type, then FillAlpha walks the rows.
 */
#include "hostlib/FrameAlpha.h"

#include "hostlib/FrameLayouts.h"

#include <cstring>

namespace hostlib {
namespace {

template <class T>
void FillAlpha(Frame& f, T opaque) {
    const std::size_t width = static_cast<std::size_t>(f.args.width);
    for (int y = 0; y < f.args.height; ++y) {
        char* row = f.pixels + static_cast<std::ptrdiff_t>(y) * f.rowBytes;
        // Alpha is the fourth sample of a pixel: for 16-bit samples, pixel 2 has it at byte (4 * 2
        // + 3) * 2 = 22.
        for (std::size_t x = 0; x < width; ++x) std::memcpy(row + (4 * x + 3) * sizeof(T), &opaque, sizeof(T));
    }
}

} // namespace

void MakeOpaque(Frame& f) {
    const LayoutInfo* info = FindLayout(f.args.layout);
    if (!info || !f.pixels || f.args.width <= 0 || f.args.height <= 0 || f.rowBytes <= 0) return;
    if (static_cast<std::size_t>(f.rowBytes) < static_cast<std::size_t>(f.args.width) * info->bytesPerPixel ||
        static_cast<std::size_t>(f.rowBytes) * static_cast<std::size_t>(f.args.height) > f.bytes)
        return;
    switch (info->layout) {
    // Full scale differs by layout; the 16-bit one tops out at 32768, not 65535.
    case Layout::BGRA8U: FillAlpha<uint8_t>(f, 255); break;
    case Layout::BGRA15U: FillAlpha<uint16_t>(f, 32768); break;
    case Layout::BGRA32F: FillAlpha<float>(f, 1.0f); break;
    case Layout::RGB10: break;
    }
}

} // namespace hostlib
