#pragma once
#include "formats/ClipFormat.h"
#include "protocol/ResultCodes.h"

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

    // What the last clip description settled of the file's format, whole:
    // its geometry, its picture and alpha elements, and where their rows
    // lie (zero row bytes after a description that refused the clip).
    ClipFormat format;
    // The file's size when it was opened; negative when unknown.
    int64_t fileSize = -1;

    // The format answer (0, 9 or 35) of the last clip description: 35
    // before any, so no frame is made of a clip that was never described.
    int32_t formatResult = RES_UNSUPPORTED_IMAGE;
};
