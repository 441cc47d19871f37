#include "decode/GenericRows.h"

#include "decode/FloatCodes.h"
#include "decode/RowKernel.h"
#include "decode/RowMemory.h"
#include "decode/RowSamples.h"
#include "decode/YCbCrToRGB.h"
#include "formats/ElementFormat.h"
#include "protocol/PixelFormats.h"

#include "Glimra/Glimra.h"

#include <cstddef>
#include <type_traits>
#include <vector>

using namespace rowmem;

namespace {

// --- pixels ---------------------------------------------------------------

template <class T>
struct Pixel {
    T r, g, b, a;
};

// A pixel's YCbCr as R, G, B codes of the element's depth.
void PutYCbCr(const YCbCrToRGB& ycc, float y, const YCbCrToRGB::Offsets& c, Pixel<uint16_t>& px) {
    const YCbCrToRGB::Levels l = ycc(y, c);
    px.r = ycc.Code(l.r);
    px.g = ycc.Code(l.g);
    px.b = ycc.Code(l.b);
}

// Samples of one row to width pixels; a without alpha is left as it was.
template <class T>
void Assemble(SampleKind kind, const T* s, std::size_t width, const YCbCrToRGB* ycc, Pixel<T>* px) {
    switch (kind) {
    case SampleKind::RGB:
        for (std::size_t i = 0; i < width; ++i) px[i].r = s[3 * i], px[i].g = s[3 * i + 1], px[i].b = s[3 * i + 2];
        return;
    case SampleKind::RGBA:
        for (std::size_t i = 0; i < width; ++i)
            px[i] = {s[4 * i], s[4 * i + 1], s[4 * i + 2], s[4 * i + 3]};
        return;
    case SampleKind::ABGR:
        for (std::size_t i = 0; i < width; ++i)
            px[i] = {s[4 * i + 3], s[4 * i + 2], s[4 * i + 1], s[4 * i]};
        return;
    case SampleKind::Luma:
        for (std::size_t i = 0; i < width; ++i) px[i].r = px[i].g = px[i].b = s[i];
        return;
    case SampleKind::Alpha:
        for (std::size_t i = 0; i < width; ++i) px[i] = {T{}, T{}, T{}, s[i]};
        return;
    default: break;
    }
    if constexpr (std::is_same_v<T, uint16_t>) {
        const auto f = [](uint16_t v) { return static_cast<float>(v); };
        switch (kind) {
        case SampleKind::CbYCr:
            for (std::size_t i = 0; i < width; ++i)
                PutYCbCr(*ycc, f(s[3 * i + 1]), ycc->Chroma(f(s[3 * i]), f(s[3 * i + 2])), px[i]);
            return;
        case SampleKind::CbYCrA:
            for (std::size_t i = 0; i < width; ++i) {
                PutYCbCr(*ycc, f(s[4 * i + 1]), ycc->Chroma(f(s[4 * i]), f(s[4 * i + 2])), px[i]);
                px[i].a = s[4 * i + 3];
            }
            return;
        case SampleKind::CbYCrY:
        case SampleKind::CbYACrYA: {
            // Chroma sits with the even pixel; the odd one takes the mean of
            // its two neighbours (the last pair's own at the row's end).
            const bool alpha = kind == SampleKind::CbYACrYA;
            const std::size_t step = alpha ? 6 : 4, cr = alpha ? 3 : 2, y1 = alpha ? 4 : 3;
            const std::size_t pairs = (width + 1) / 2;
            auto chroma = ycc->Chroma(f(s[0]), f(s[cr]));
            for (std::size_t p = 0; p < pairs; ++p) {
                const T* q = s + p * step;
                const auto next = p + 1 < pairs ? ycc->Chroma(f(q[step]), f(q[step + cr])) : chroma;
                PutYCbCr(*ycc, f(q[1]), chroma, px[2 * p]);
                if (alpha) px[2 * p].a = q[2];
                if (2 * p + 1 < width) {
                    PutYCbCr(*ycc, f(q[y1]), YCbCrToRGB::Mean(chroma, next), px[2 * p + 1]);
                    if (alpha) px[2 * p + 1].a = q[5];
                }
                chroma = next;
            }
            return;
        }
        default: return;
        }
    }
}

} // namespace

struct GenericRows::Scratch {
    std::vector<uint16_t> samples;
    std::vector<float> floats;
    std::vector<Pixel<uint16_t>> codes;
    std::vector<Pixel<float>> values;
    std::unique_ptr<YCbCrToRGB> ycc;
    std::vector<uint16_t> alphaCodes;  // the alpha element's row
    std::vector<float> alphaFloats;
};

GenericRows::GenericRows(const BandDescription& frame) : frame_(frame) {
    const ElementFormat* f = frame.picture;
    if (!f || frame.width <= 0) return;
    const uint32_t layout = frame.pixelFormat;
    const bool isFloat = f->IsFloat();
    // What the layout can hold is the choice a frame's plan makes.
    RowForm form;
    form.layout = layout;
    form.bitDepth = frame.bitDepth;
    form.packed = frame.packed;
    form.generic = true;
    form.picture = *f;
    form.alphaElement = frame.alphaElement != nullptr;
    if (ChooseRowKernel(form) == RowKernel::None) return;
    if (layout == PIXFMT_BGRA8U) ready_ = frame.byteTable != nullptr;
    else if (layout == PIXFMT_BGRA32F) ready_ = frame.floatTable != nullptr;
    else ready_ = true;
    if (!ready_) return;

    scratch_ = std::make_unique<Scratch>();
    const auto width = static_cast<std::size_t>(frame.width);
    const auto n = static_cast<std::size_t>(SamplesPerRow(f->kind, frame.width));
    if (isFloat) {
        scratch_->floats.resize(n);
        scratch_->values.assign(width, Pixel<float>{0, 0, 0, 0});
    } else {
        scratch_->samples.resize(n);
    }
    scratch_->codes.assign(width, Pixel<uint16_t>{0, 0, 0, 0});
    if (f->IsYCbCr()) scratch_->ycc = std::make_unique<YCbCrToRGB>(f->rec601, f->bits);
    if (frame.alphaElement) {
        if (frame.alphaElement->IsFloat()) scratch_->alphaFloats.resize(width);
        else scratch_->alphaCodes.resize(width);
    }
}

GenericRows::~GenericRows() = default;

void GenericRows::Convert(const uint8_t* source, uint8_t* destination, const uint8_t* alphaSource) {
    const ElementFormat& f = *frame_.picture;
    const ElementFormat* alphaElement = alphaSource ? frame_.alphaElement : nullptr;
    const bool alpha = f.HasAlpha() || alphaElement;
    if (f.IsFloat()) {
        UnpackFloatPixels(source, alphaElement, alphaSource);
        if (frame_.pixelFormat == PIXFMT_BGRA32F && frame_.passThrough) return StoreFloats(destination, alpha);
        FloatsToCodePixels();
    } else {
        UnpackCodePixels(source, alphaElement, alphaSource);
    }
    StoreCodes(destination, alpha);
}

void GenericRows::UnpackCodePixels(const uint8_t* source, const ElementFormat* alphaElement, const uint8_t* alphaSource) {
    Scratch& s = *scratch_;
    const ElementFormat& f = *frame_.picture;
    UnpackCodes(f, frame_.swapBytes, source, s.samples.size(), s.samples.data());
    Assemble(f.kind, s.samples.data(), s.codes.size(), s.ycc.get(), s.codes.data());
    if (alphaElement && !alphaElement->IsFloat()) {
        UnpackCodes(*alphaElement, frame_.swapBytes, alphaSource, s.alphaCodes.size(), s.alphaCodes.data());
        for (std::size_t i = 0; i < s.codes.size(); ++i) s.codes[i].a = s.alphaCodes[i];
    }
}

void GenericRows::UnpackFloatPixels(const uint8_t* source, const ElementFormat* alphaElement, const uint8_t* alphaSource) {
    Scratch& s = *scratch_;
    UnpackFloats(frame_.swapBytes, source, s.floats.size(), s.floats.data());
    Assemble(frame_.picture->kind, s.floats.data(), s.values.size(), nullptr, s.values.data());
    if (alphaElement && alphaElement->IsFloat()) {
        UnpackFloats(frame_.swapBytes, alphaSource, s.alphaFloats.size(), s.alphaFloats.data());
        for (std::size_t i = 0; i < s.values.size(); ++i) s.values[i].a = s.alphaFloats[i];
    }
}

void GenericRows::FloatsToCodePixels() {
    Scratch& s = *scratch_;
    for (std::size_t i = 0; i < s.values.size(); ++i) {
        const Pixel<float>& v = s.values[i];
        s.codes[i] = {FloatCode16(v.r), FloatCode16(v.g), FloatCode16(v.b), FloatCode16(v.a)};
    }
}

// The file's values as they are, over-range and negative included.
void GenericRows::StoreFloats(uint8_t* destination, bool alpha) const {
    const float opaque = frame_.floatTable[(1u << frame_.bitDepth) - 1];
    const Pixel<float>* v = scratch_->values.data();
    for (std::size_t i = 0; i < scratch_->values.size(); ++i)
        StorePixel32f(destination + i * 16, v[i].b, v[i].g, v[i].r, alpha ? v[i].a : opaque);
}

// Alpha is linear coverage: scaled to the layout, never through the table.
void GenericRows::StoreCodes(uint8_t* destination, bool alpha) const {
    const std::size_t width = scratch_->codes.size();
    const Pixel<uint16_t>* codes = scratch_->codes.data();
    const bool noColour = frame_.picture->kind == SampleKind::Alpha;
    const uint32_t maxCode = (1u << frame_.bitDepth) - 1;
    switch (frame_.pixelFormat) {
    case PIXFMT_BGRA8U: {
        const uint8_t* t = frame_.byteTable;
        const uint32_t opaque = t[maxCode];
        const float toByte = 255.0f / static_cast<float>(maxCode);
        for (std::size_t i = 0; i < width; ++i) {
            const Pixel<uint16_t>& c = codes[i];
            const uint32_t a = alpha ? static_cast<uint32_t>(static_cast<float>(c.a) * toByte + 0.5f) : opaque;
            const uint32_t bgr = noColour ? 0 : uint32_t{t[c.b]} | uint32_t{t[c.g]} << 8 | uint32_t{t[c.r]} << 16;
            Store32(destination + i * 4, bgr | a << 24);
        }
        return;
    }
    case PIXFMT_BGRA32F: {
        const float* t = frame_.floatTable;
        const float opaque = t[maxCode], scale = static_cast<float>(maxCode);
        for (std::size_t i = 0; i < width; ++i) {
            const Pixel<uint16_t>& c = codes[i];
            const float a = alpha ? static_cast<float>(c.a) / scale : opaque;
            if (noColour) StorePixel32f(destination + i * 16, 0.0f, 0.0f, 0.0f, a);
            else StorePixel32f(destination + i * 16, t[c.b], t[c.g], t[c.r], a);
        }
        return;
    }
    case PIXFMT_BGRA15U: {
        // Codes widened to the full 16-bit range, then the host's rescale.
        const float toWide = 65535.0f / static_cast<float>(maxCode);
        const auto wide = [toWide](uint32_t c) { return static_cast<uint16_t>(static_cast<float>(c) * toWide + 0.5f); };
        for (std::size_t i = 0; i < width; ++i) {
            const Pixel<uint16_t>& c = codes[i];
            uint8_t* out = destination + i * 8;
            Store16(out, noColour ? 0 : wide(c.b));
            Store16(out + 2, noColour ? 0 : wide(c.g));
            Store16(out + 4, noColour ? 0 : wide(c.r));
            Store16(out + 6, alpha ? wide(c.a) : 0xFFFF);
        }
        GLM_Scale16uBufferTo15uSIMD(destination, 0, frame_.width, 1, false);
        return;
    }
    case PIXFMT_RGB10:
        for (std::size_t i = 0; i < width; ++i) {
            const Pixel<uint16_t>& c = codes[i];
            Store32(destination + i * 4,
                    noColour ? 0 : uint32_t{c.r} << 22 | uint32_t{c.g} << 12 | uint32_t{c.b} << 2);
        }
        return;
    default: return;
    }
}
