#pragma once
#include "hostlib/importer/ImageElements.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hostlib::importer {

// What a host shows about a clip file that the importer protocol does not
// carry: the format, its byte order, depth and packing, read from the header.
struct HeaderFacts {
    std::string format;     // "DPX" or "Cineon"
    bool bigEndian = false;
    // Of the picture element (element 1 unless an earlier one is of a kind
    // the importer does not read).
    int bitDepth = 0;
    bool packed = false;    // DPX 10- or 12-bit with packing 0
    int descriptor = -1;    // DPX descriptor; -1 for Cineon
    int channels = 0;       // Cineon channel count; 0 for DPX
    int interleave = 0;     // Cineon data interleave
    uint32_t width = 0;
    uint32_t height = 0;
    float frameRate = 0;    // DPX temporal sampling rate; 0 when not given or not a rate (IsFrameRate)
    bool timecodeField = false;  // DPX: the time code field lies in the header, before the image data
    // Where the pixels are, for a host that reads a sample itself.
    uint32_t imageOffset = 0;       // offset to image data
    uint32_t endOfLinePadding = 0;  // 0 when undefined
    int packing = 0;                // DPX packing of the picture; Cineon packing byte
    // Where the picture's samples start: the offset to image data for element
    // 1, the element's own offset for a later one.
    uint64_t pictureOffset = 0;
    ElementChoice elements;         // every element, the picture and its alpha
    // The image orientation code (DPX U16, Cineon byte), when the header
    // holds it; 0 is left to right, top to bottom. The importer delivers
    // frames as stored whatever it says.
    std::optional<int> orientation;
    uint64_t fileSize = 0;
    // The header's industry section (DPX film and television headers, Cineon
    // film header) is there: its size is not 0, and the bytes up to 2048 are
    // header, not pixels or past the end of the file.
    bool industrySection = false;
};

// The clip has alpha: the picture carries it, or an alpha element follows it.
inline bool HasAlpha(const HeaderFacts& h) { return h.elements.alpha; }

// A rate a clip can play at: finite and from 1 to 1000 fps. Anything else a
// header holds there is not a rate.
constexpr double kLowestFrameRate = 1.0, kHighestFrameRate = 1000.0;
bool IsFrameRate(double fps);

// nullopt and a reason when the file cannot be read or is neither format.
std::optional<HeaderFacts> PeekHeader(const std::string& path, std::string& error);

} // namespace hostlib::importer
