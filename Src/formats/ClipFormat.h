#pragma once
#include "formats/ElementFormat.h"

#include <cstdint>
#include <optional>

// What a recognised header says about a clip, and whether it can be decoded.
struct ClipFormat {
    bool isDPX = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitDepth = 0;
    bool packed = false;
    // 10-bit filled words with the padding on top (DPX packing 2).
    bool methodB = false;
    ElementFormat picture;
    int32_t element = 0;
    bool generic = false;
    std::optional<ElementFormat> alphaElement;
    // Where the picture's rows lie (set when result is RES_OK), and the
    // alpha element's (set when there is one).
    ElementRows rows;
    ElementRows alphaRows;
    // DPX pixel aspect (horizontal, vertical), when the horizontal term is
    // defined.
    std::optional<uint32_t> aspectHorizontal;
    uint32_t aspectVertical = 0;
    // RES_OK, RES_UNSUPPORTED_IMAGE or RES_UNSUPPORTED_DESCRIPTOR.
    int32_t result = 0;
};

// The widest row a frame may have; wider ones cannot be sized safely.
inline constexpr int32_t kMaxClipWidth = 0x7FFFFFFF / 16;

// fileSize (negative: unknown) settles how rows of whole-byte samples are laid out.
ClipFormat ExamineClipFormat(const uint8_t* header2048, int64_t fileSize = -1);
