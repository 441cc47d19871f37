#pragma once
// Clips of every form the generic rows widen, made from a few parameter
// bytes: DPX at 8, 10, 12, 16 bits and float, packed or filled (methods A
// and B), of every descriptor the importer reads (RGB, RGBA, ABGR, luma,
// alpha, the four YCbCr forms), in either byte order, with or without an
// alpha element after an RGB or luma picture; Cineon at 8 to 16 bits, RGB or
// luma. The parameters also choose the host frame's geometry.
#include "hostlib/FrameStore.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fuzzhost {

// Bytes of parameters at the start of an input; the rest are pixel bytes.
inline constexpr std::size_t kFormParameters = 8;

struct WidenedForm {
    std::vector<uint8_t> file;
    hostlib::FrameGeometry geometry;  // row padding 0, 1, 3 or 16; 0 to 7 bytes off alignment
};

// Any input makes a clip (short inputs are padded with zero parameters).
WidenedForm MakeWidenedForm(std::span<const uint8_t> input);

// Inputs that together make every form, each with a varied frame geometry.
std::vector<std::vector<uint8_t>> WidenedFormSeeds();

} // namespace fuzzhost
