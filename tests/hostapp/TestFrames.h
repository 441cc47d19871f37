#pragma once
// Host frames made by a test, and the address of one pixel in them by image
// row (0 = top), whatever the layout's row order.
#include "hostlib/FrameLayouts.h"
#include "hostlib/FrameStore.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>

namespace testframes {

inline hostlib::FramePtr MakeFrame(hostlib::Layout layout, int width, int height) {
    hostlib::FrameArgs args;
    args.layout = static_cast<uint32_t>(layout);
    args.width = width;
    args.height = height;
    hostlib::Frame* f = nullptr;
    EXPECT_EQ(hostlib::FrameStore::Get().Create(args, f), 0);
    return hostlib::FramePtr(f);
}

inline char* Pixel(const hostlib::Frame& f, int x, int y) {
    const auto* info = hostlib::FindLayout(f.args.layout);
    const int row = info->bottomUp ? f.args.height - 1 - y : y;
    return f.pixels + static_cast<std::ptrdiff_t>(row) * f.rowBytes + x * info->bytesPerPixel;
}

} // namespace testframes
