#pragma once
#include <cstdint>

// Host pixel layout codes.
inline constexpr uint32_t PIXFMT_BGRA8U = 0x78726762;   // 4 bytes, bottom-up
inline constexpr uint32_t PIXFMT_BGRA32F = 0x78724742;  // 16 bytes, bottom-up
inline constexpr uint32_t PIXFMT_BGRA15U = 0x78726742;  // 8 bytes, bottom-up
inline constexpr uint32_t PIXFMT_RGB10 = 0x31424752;    // 4 bytes, top-down

// Size of one pixel of a layout; 0 for a code that is none of the four.
constexpr int BytesPerPixel(uint32_t layout) {
    switch (layout) {
    case PIXFMT_BGRA8U: return 4;
    case PIXFMT_BGRA32F: return 16;
    case PIXFMT_BGRA15U: return 8;
    case PIXFMT_RGB10: return 4;
    default: return 0;
    }
}

// The only layout whose rows run top-down.
constexpr bool IsTopDown(uint32_t layout) { return layout == PIXFMT_RGB10; }
