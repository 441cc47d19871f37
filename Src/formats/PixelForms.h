#pragma once
// The pixel forms of DPX image element descriptors: which the importer
// decodes and how their samples sit. Header-only and free of the rest of
// the plug-in, so the host's own reader of the files can share it.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// How a decoded element lays out its samples.
enum class SampleKind : uint8_t {
    RGB,       // R, G, B
    RGBA,      // R, G, B, A
    ABGR,      // A, B, G, R
    Luma,      // Y
    Alpha,     // A alone
    CbYCrY,    // 4:2:2, two pixels in Cb, Y, Cr, Y
    CbYACrYA,  // 4:2:2:4, two pixels in Cb, Y, A, Cr, Y, A
    CbYCr,     // 4:4:4
    CbYCrA,    // 4:4:4:4
};

inline constexpr std::size_t kSampleKinds = 9;

// One descriptor code. Samples come in runs: samplesPerRun of them cover
// pixelsPerRun pixels (two for the 4:2:2 forms, whose chroma is shared).
struct PixelForm {
    uint8_t descriptor = 0;
    // Empty for a code the importer does not decode.
    std::optional<SampleKind> kind;
    uint8_t samplesPerRun = 0;
    uint8_t pixelsPerRun = 1;
    bool alpha = false;
    bool yCbCr = false;
    // The samples of one run in file order, as files name them.
    std::array<std::string_view, 6> samples = {};

    constexpr uint32_t SamplesPerPixel() const { return samplesPerRun / pixelsPerRun; }
};

// Codes 0 and 150 .. 156 (user-defined) and 255 (undefined) have no form.
inline constexpr std::array<PixelForm, 15> kPixelForms = {{
    {1, {}, 1, 1, false, false, {"R"}},
    {2, {}, 1, 1, false, false, {"G"}},
    {3, {}, 1, 1, false, false, {"B"}},
    {4, SampleKind::Alpha, 1, 1, true, false, {"A"}},
    {6, SampleKind::Luma, 1, 1, false, false, {"Y"}},
    {7, {}, 1, 1, false, false, {"CbCr"}},
    {8, {}, 1, 1, false, false, {"Z"}},
    {9, {}, 1, 1, false, false, {"composite"}},
    {50, SampleKind::RGB, 3, 1, false, false, {"R", "G", "B"}},
    {51, SampleKind::RGBA, 4, 1, true, false, {"R", "G", "B", "A"}},
    {52, SampleKind::ABGR, 4, 1, true, false, {"A", "B", "G", "R"}},
    {100, SampleKind::CbYCrY, 4, 2, false, true, {"Cb", "Y", "Cr", "Y"}},
    {101, SampleKind::CbYACrYA, 6, 2, true, true, {"Cb", "Y", "A", "Cr", "Y", "A"}},
    {102, SampleKind::CbYCr, 3, 1, false, true, {"Cb", "Y", "Cr"}},
    {103, SampleKind::CbYCrA, 4, 1, true, true, {"Cb", "Y", "Cr", "A"}},
}};

// The form of a descriptor code; null for a code without one.
constexpr const PixelForm* PixelFormOf(uint8_t descriptor) {
    for (const PixelForm& f : kPixelForms)
        if (f.descriptor == descriptor) return &f;
    return nullptr;
}

// The form of a descriptor the importer decodes, from a header's field of
// any value; null for any other.
constexpr const PixelForm* DecodedPixelForm(int descriptor) {
    if (descriptor < 0 || descriptor > 255) return nullptr;
    const PixelForm* f = PixelFormOf(static_cast<uint8_t>(descriptor));
    return f && f->kind ? f : nullptr;
}

namespace pixel_forms_detail {

constexpr std::array<const PixelForm*, kSampleKinds> ByKind() {
    std::array<const PixelForm*, kSampleKinds> byKind = {};
    for (const PixelForm& f : kPixelForms)
        if (f.kind) byKind[static_cast<std::size_t>(*f.kind)] = &f;
    return byKind;
}

inline constexpr std::array<const PixelForm*, kSampleKinds> kByKind = ByKind();

constexpr bool EveryKindOnce() {
    for (std::size_t k = 0; k < kSampleKinds; ++k) {
        int seen = 0;
        for (const PixelForm& f : kPixelForms) seen += f.kind && static_cast<std::size_t>(*f.kind) == k;
        if (seen != 1) return false;
    }
    return true;
}
static_assert(EveryKindOnce(), "each sample kind has one descriptor");

} // namespace pixel_forms_detail

// The form a decoded kind comes from.
constexpr const PixelForm& FormOfKind(SampleKind kind) {
    return *pixel_forms_detail::kByKind[static_cast<std::size_t>(kind)];
}
