#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace fuzzhost {

// The layout of a DPX or Cineon file's pixel data by its header, read from
// the file bytes here, independently of the importer, for the kinds it
// decodes (DPX RGB and Cineon three-channel, 10 or 16 bits).
struct PixelDataLayout {
    uint64_t rowBytes = 0;  // one row and its end-of-line padding
    uint64_t end = 0;       // past the last row's pixels (its padding need not be there)
};
// nullopt for any other file, which no frame request may decode anyway.
std::optional<PixelDataLayout> PixelData(std::span<const uint8_t> file);

} // namespace fuzzhost
