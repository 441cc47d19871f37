#include "decode/RowKernel.h"

#include "formats/ClipFacts.h"
#include "protocol/PixelFormats.h"

namespace {

using K = RowKernel;

RowKernel FirstKernel(const RowForm& f) {
    const bool to8u = f.layout == PIXFMT_BGRA8U;
    switch (f.layout) {
    case PIXFMT_BGRA8U:
    case PIXFMT_BGRA32F:
        if (f.bitDepth == 16) return to8u ? K::Rgb16To8u : K::Rgb16To32f;
        if (f.bitDepth != 10) return K::None;
        if (f.packed) return to8u ? K::Packed10To8u : K::Packed10To32f;
        return to8u ? K::Filled10To8u : K::Filled10To32f;
    // The pass-through kernels read 4 or 6 bytes a pixel; other data would
    // take them past the end of the row.
    case PIXFMT_RGB10: return f.bitDepth == 10 && !f.packed ? K::CopyFilled10 : K::None;
    case PIXFMT_BGRA15U: return f.bitDepth == 16 ? K::Rgb16To15u : K::None;
    default: return K::None;
    }
}

RowKernel FloatKernel(const RowForm& f) {
    const bool to8u = f.layout == PIXFMT_BGRA8U;
    if (f.layout != PIXFMT_BGRA8U && f.layout != PIXFMT_BGRA32F) return K::None;
    if (f.alphaElement) return K::Generic;
    if (f.picture.kind == SampleKind::RGB) return to8u ? K::FloatRgbTo8u : K::FloatRgbTo32f;
    if (f.picture.kind == SampleKind::RGBA) return to8u ? K::FloatRgbaTo8u : K::FloatRgbaTo32f;
    return K::Generic;
}

// Integer samples into a layout that looks them up.
RowKernel CodesKernel(const RowForm& f) {
    const ElementFormat& p = f.picture;
    const bool to8u = f.layout == PIXFMT_BGRA8U;
    if (f.alphaElement) {
        if (p.kind == SampleKind::RGB) return to8u ? K::RgbAlphaRowsTo8u : K::RgbAlphaRowsTo32f;
        if (p.kind == SampleKind::Luma) return to8u ? K::LumaAlphaRowsTo8u : K::LumaAlphaRowsTo32f;
        return K::Generic;
    }
    switch (p.kind) {
    case SampleKind::RGB:
        if (to8u && p.bits == 8 && !p.cineonWords && f.bitDepth == 8) return K::Rgb8To8u;
        if (p.bits == 12 && !p.cineonWords && p.packing != SamplePacking::Packed && f.bitDepth == 12)
            return to8u ? K::Rgb12FilledTo8u : K::Rgb12FilledTo32f;
        return to8u ? K::RgbCodesTo8u : K::RgbCodesTo32f;
    case SampleKind::RGBA: return to8u ? K::RgbaTo8u : K::RgbaTo32f;
    case SampleKind::ABGR: return to8u ? K::AbgrTo8u : K::AbgrTo32f;
    case SampleKind::Alpha: return to8u ? K::AlphaTo8u : K::AlphaTo32f;
    case SampleKind::CbYCrA: return to8u ? K::YCbCrA444To8u : K::YCbCrA444To32f;
    case SampleKind::CbYACrYA: return to8u ? K::YCbCrA422To8u : K::YCbCrA422To32f;
    case SampleKind::Luma: return to8u ? K::LumaTo8u : K::LumaTo32f;
    case SampleKind::CbYCr: return to8u ? K::YCbCr444To8u : K::YCbCr444To32f;
    case SampleKind::CbYCrY: return to8u ? K::YCbCr422To8u : K::YCbCr422To32f;
    default: return K::Generic;
    }
}

// The pass-through layouts take samples as they are: RGB10 10-bit filled
// codes, BGRA15U 12- and 16-bit ones (never float samples).
RowKernel GenericKernel(const RowForm& f) {
    const ElementFormat& p = f.picture;
    switch (f.layout) {
    case PIXFMT_BGRA8U:
    case PIXFMT_BGRA32F: return p.IsFloat() ? FloatKernel(f) : CodesKernel(f);
    case PIXFMT_RGB10: return f.bitDepth == 10 && !f.packed && !p.IsFloat() ? K::Generic : K::None;
    case PIXFMT_BGRA15U: return (f.bitDepth == 16 || f.bitDepth == 12) && !p.IsFloat() ? K::Generic : K::None;
    default: return K::None;
    }
}

} // namespace

RowForm FormOf(const ClipFacts& clip, uint32_t layout) {
    const ClipFormat& f = clip.format;
    return {layout, f.BitDepth(), f.Packed(), f.generic, f.picture, f.HasAlphaRows()};
}

RowKernel ChooseRowKernel(const RowForm& form) {
    return form.generic ? GenericKernel(form) : FirstKernel(form);
}
