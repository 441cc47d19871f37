#pragma once
#include "formats/ElementFormat.h"
#include "protocol/ResultCodes.h"

#include <optional>

#include <cstdint>

// What opening and describing a clip learn of its file. formats/ fills it:
// the header and its byte order at open, the rest at clip description;
// decode/ reads it for pixel layouts and frames.
struct ClipFacts {
    static constexpr int kHeaderSize = 2048;

    // The file's first 2048 bytes, numeric fields in machine order once
    // recognised; zero past the end of a shorter file.
    alignas(8) uint8_t header[kHeaderSize] = {};
    // The file is in the other byte order: the header was swapped, the
    // pixel data must be.
    bool swapBytes = false;

    int32_t width = 0;
    int32_t height = 0;
    // Depth of the codes that index the transfer table: the samples' own,
    // 16 for float samples (whose 0..1 convert as 16-bit codes).
    int32_t bitDepth = 0;
    bool packed = false;   // 10- or 12-bit DPX data with packing 0
    bool methodB = false;  // filled 10-bit words, codes in bits 0-29 (DPX packing 2)

    // The picture's element and how it stores its samples. Files the first
    // kernels read (10- and 16-bit RGB of element 1, 3-channel Cineon) have
    // generic false; every other form goes through the generic rows.
    ElementFormat picture;
    int32_t element = 0;  // DPX image element of the picture, 0 to 7
    bool generic = false;
    // An alpha element right after an RGB or luma picture, of its depth:
    // its samples are the picture's A.
    std::optional<ElementFormat> alphaElement;
    // Where the picture's rows lie, and the alpha element's: what a frame
    // request reads of the file's layout. Zero row bytes after a
    // description that refused the clip.
    ElementRows rows;
    ElementRows alphaRows;
    // An alpha element whose rows can be read beside the picture's.
    bool HasAlphaRows() const { return alphaElement && alphaRows.rowBytes != 0; }
    // The file's size when it was opened; negative when unknown.
    int64_t fileSize = -1;

    // The format answer (0, 9, 30 or 35) of the last clip description: 35
    // before any, so no frame is made of a clip that was never described.
    int32_t formatResult = RES_UNSUPPORTED_IMAGE;
};
