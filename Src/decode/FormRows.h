#pragma once
#include "decode/BandDescription.h"
#include "decode/YCbCrToRGB.h"

#include <cstdint>
#include <optional>
#include <vector>

// The form kernels (RowKernel Rgb8To8u to LumaAlphaRowsTo32f): the common forms
// after the first kernels' into BGRA8 and BGRA32F, each written out as the
// generic rows write it, in fewer steps. A row's samples are unpacked, put
// together where the form needs it (YCbCr a vector at a time, its alpha
// moved to a plane beside) and looked up; no pixel scratch between. 8-bit
// RGB and 12-bit filled RGB are read and looked up in one pass. One
// converter per band; it owns its scratch rows.
// The description's kernel is a form kernel and its layout's table is there.
class FormRows {
public:
    explicit FormRows(const BandDescription& frame);
    // alphaSource: the alpha element's row, or null (the picture's alone).
    void Convert(const uint8_t* source, uint8_t* destination, const uint8_t* alphaSource = nullptr);

private:
    void ConvertFloats(const uint8_t* source, uint8_t* destination);
    void StoreCodes(const uint16_t* samples, uint8_t* destination) const;
    void StoreWithAlphaRow(const uint16_t* samples, const uint8_t* alphaSource, uint8_t* destination);
    const BandDescription& frame_;
    uint32_t maxCode_;
    std::vector<uint16_t> samples_;
    std::vector<float> floats_;
    std::vector<uint16_t> planes_;  // YCbCr's R, G, B codes, one array each
    std::vector<float> offsets_;    // 4:2:2's chroma offsets
    std::vector<uint16_t> yccSamples_;  // YCbCr with alpha: the samples without it
    std::vector<uint16_t> alpha_;        // and its alpha, or the alpha element's row
    std::optional<YCbCrToRGB> ycc_;
};
