#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostlib::importer {

// One image element of a DPX header (a Cineon file has one, standing for its
// channels), as the header gives it.
struct ImageElement {
    int number = 1;           // 1 to 8
    int descriptor = 0;       // DPX code; Cineon: 50 for three channels, 6 for one, else 0
    int bitDepth = 0;
    int packing = 0;          // DPX packing; Cineon packing byte
    int encoding = 0;         // 0: no encoding; 1: run-length
    uint32_t dataSign = 0;    // 0: unsigned
    int transfer = 0;         // transfer characteristic
    int colorimetric = 0;     // colorimetric code, as the element holds it
    uint32_t dataOffset = 0;  // offset to data; 0xFFFFFFFF: not given
    uint32_t endOfLinePadding = 0;   // 0 when undefined
    uint32_t endOfImagePadding = 0;  // 0 when undefined
    std::string description;
};

// The elements of a clip and the parts the importer reads: the picture (the
// first element of a kind it reads) and where its alpha comes from.
struct ElementChoice {
    std::vector<ImageElement> elements;     // at least one
    std::size_t picture = 0;                // index of the picture in elements
    std::optional<std::size_t> alphaElement;  // an alpha element (4) giving the picture's A
    bool alpha = false;                     // the picture has alpha, in itself or from alphaElement
    // An alpha element that would pair with the picture but whose rows the
    // file cannot give, and why ("its rows cannot be sized").
    struct UnusedAlpha {
        std::size_t element = 0;  // index in elements
        std::string reason;
    };
    std::optional<UnusedAlpha> alphaNotUsed;
    // DPX: the element count the header holds, which may be past what it
    // has room for (elements holds what is read).
    std::optional<uint16_t> headerCount;
};

// The DPX header's elements, in the byte order given: as many as it counts
// (1 to 8; any other count is taken as 1). An alpha element pairs with the
// picture only when its rows fit in a file of fileSize bytes.
ElementChoice DpxElements(const std::array<uint8_t, 2048>& header, bool bigEndian, uint64_t fileSize);
// A Cineon file's one element: its channel count, depth and packing.
ElementChoice CineonElements(int channels, int bitDepth, int packing);

// Components of a pixel of the descriptor, first to last as the file stores
// them ("R", "G", "B", "A"; "Cb", "Y", "Cr", "Y" for the pair of 4:2:2);
// empty for a descriptor the importer does not read.
std::vector<std::string> DescriptorComponents(int descriptor);
// Pixels one run of components stands for: 2 for 4:2:2, else 1.
int PixelsPerComponentRun(int descriptor);
// "RGB", "RGBA", "luma", "CbYCrY 4:2:2", ..., "undefined", "code 7"...
std::string DescriptorName(int descriptor);
// How samples sit in words: "packed", "filled, method A", ... for 10- and
// 12-bit data; "whole bytes", "16-bit words", "float" otherwise.
std::string PackingName(const ImageElement& element, bool cineon);

} // namespace hostlib::importer
