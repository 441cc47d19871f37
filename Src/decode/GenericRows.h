#pragma once
#include "decode/BandDescription.h"

#include <cstdint>
#include <memory>

// Rows of every element form the first kernels do not read (8-, 12-bit and
// float samples, alpha, luma, YCbCr, packed rows of any width): a row's
// samples are unpacked at the clip's depth, put together as R, G, B, A codes
// (YCbCr turned into RGB), then looked up in the frame's table or handed
// through as they are. The reference of the form kernels, and the converter
// of the forms they leave. One converter per band; it owns its scratch rows.
class GenericRows {
public:
    explicit GenericRows(const BandDescription& frame);
    ~GenericRows();
    GenericRows(const GenericRows&) = delete;
    GenericRows& operator=(const GenericRows&) = delete;

    // False when the layout cannot hold the data or its table is missing;
    // Convert then must not be called.
    bool Ready() const { return ready_; }
    // alphaSource: the row of the alpha element, or null.
    void Convert(const uint8_t* source, uint8_t* destination, const uint8_t* alphaSource = nullptr);

private:
    struct Scratch;
    void UnpackCodePixels(const uint8_t* source, const ElementFormat* alphaElement, const uint8_t* alphaSource);
    void UnpackFloatPixels(const uint8_t* source, const ElementFormat* alphaElement, const uint8_t* alphaSource);
    void FloatsToCodePixels();
    void StoreFloats(uint8_t* destination, bool alpha) const;
    void StoreCodes(uint8_t* destination, bool alpha) const;

    const BandDescription& frame_;
    bool ready_ = false;
    std::unique_ptr<Scratch> scratch_;
};
