#pragma once
#include "formats/ElementFormat.h"

#include <cstdint>
#include <optional>

// What a recognised header says about a clip, and whether it can be decoded.
struct ClipFormat {
    bool isDPX = false;
    int32_t width = 0;
    int32_t height = 0;
    // The picture's element and how it stores its samples. When no element
    // decodes, the first element as far as the header gives it: a refused
    // clip answers for its depth and packing.
    ElementFormat picture;
    bool pictureDecodes = false;
    int32_t element = 0;  // DPX image element of the picture, 0 to 7
    // Files the first kernels read (10- and 16-bit RGB of element 1,
    // 3-channel Cineon) have generic false; every other form goes through
    // the generic rows.
    bool generic = false;
    // An alpha element right after an RGB or luma picture, of its depth:
    // its samples are the picture's A.
    std::optional<ElementFormat> alphaElement;
    // Where the picture's rows lie (set when result is RES_OK), and the
    // alpha element's (set when there is one whose rows the file holds).
    ElementRows rows;
    ElementRows alphaRows;
    // DPX pixel aspect (horizontal, vertical), when the horizontal term is
    // defined.
    std::optional<uint32_t> aspectHorizontal;
    uint32_t aspectVertical = 0;
    // RES_OK, RES_UNSUPPORTED_IMAGE or RES_UNSUPPORTED_DESCRIPTOR.
    int32_t result = 0;

    // Depth of the codes that index the transfer table: the samples' own,
    // 16 for float samples (whose 0..1 convert as 16-bit codes).
    int32_t BitDepth() const { return pictureDecodes && picture.IsFloat() ? 16 : picture.bits; }
    // Samples run on as a bit string (DPX packing 0): 10-bit ones, and
    // 12-bit ones of a picture that decodes (a refused clip's flag is for
    // 10-bit data alone, which its layouts answer by).
    bool Packed() const {
        return picture.packing == SamplePacking::Packed &&
               (picture.bits == 10 || (pictureDecodes && picture.bits == 12));
    }
    // Filled 10-bit words, codes in bits 0-29 (DPX packing 2).
    bool MethodB() const { return picture.bits == 10 && picture.packing == SamplePacking::FilledB; }
    // An alpha element whose rows can be read beside the picture's.
    bool HasAlphaRows() const { return alphaElement && alphaRows.rowBytes != 0; }
};

// The widest row a frame may have; wider ones cannot be sized safely.
inline constexpr int32_t kMaxClipWidth = 0x7FFFFFFF / 16;

// fileSize (negative: unknown) settles how rows of whole-byte samples are laid out.
ClipFormat ExamineClipFormat(const uint8_t* header2048, int64_t fileSize = -1);
