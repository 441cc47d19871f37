#pragma once
#include <concepts>
#include <fmt/core.h>
#include <string>

// "1 frame", "12 frames".
template <std::integral Count>
std::string FrameCount(Count n) {
    return fmt::format("{} frame{}", n, n == 1 ? "" : "s");
}
