#pragma once
#include <cstdint>
#include <optional>

// Bytes of one file row of a recognised header image, end-of-line padding
// included, for the clip's bit depth and packing. Empty when the header has
// neither magic, the width is not positive, or the size falls outside
// 1 .. 2^31-1. Clip description and the frame request both size rows here.
std::optional<uint32_t> SourceRowBytes(const uint8_t* header2048, int32_t bitDepth, bool packed);
