#include "decode/GenericRows.h"

#include "decode/FloatCodes.h"
#include "decode/RowKernels10Wide.h"
#include "decode/RowMemory.h"
#include "decode/YCbCrToRGB.h"
#include "formats/ElementFormat.h"
#include "protocol/PixelFormats.h"

#include "Glimra/Glimra.h"

#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

using namespace rowmem;

namespace {

// --- samples of a row, at the element's own depth -------------------------

template <bool Swap>
uint32_t Word(const uint8_t* s, std::size_t index) {
    return Order32<Swap>(Load32(s + index * 4));
}

template <bool Swap>
uint16_t Unit16(const uint8_t* s, std::size_t index) {
    return Order16<Swap>(Load16(s + index * 2));
}

// A bit string of 32-bit words, sample i at bits [i*Bits, (i+1)*Bits); the
// row holds every word a sample touches.
// Whole groups of samples that fill whole words (8 of 12 bits in 3 words, 16
// of 10 bits in 5), with every shift a constant.
template <bool Swap, int Bits, int... K>
std::size_t UnpackPackedGroups(const uint8_t* s, std::size_t n, uint16_t* out, std::integer_sequence<int, K...>) {
    constexpr int samples = sizeof...(K), words = samples * Bits / 32;
    constexpr uint32_t mask = (1u << Bits) - 1;
    std::size_t i = 0;
    for (; i + samples <= n; i += samples, s += words * 4) {
        uint32_t w[words + 1];
        for (int j = 0; j < words; ++j) w[j] = Word<Swap>(s, std::size_t(j));
        w[words] = 0;
        ((out[i + K] = static_cast<uint16_t>(
              ((uint64_t{w[K * Bits / 32]} | uint64_t{w[K * Bits / 32 + 1]} << 32) >> (K * Bits % 32)) & mask)),
         ...);
    }
    return i;
}

template <bool Swap, int Bits>
void UnpackPacked(const uint8_t* s, std::size_t n, uint16_t* out) {
    constexpr uint32_t mask = (1u << Bits) - 1;
    constexpr int group = Bits == 12 ? 8 : 16;
    const std::size_t done = UnpackPackedGroups<Swap, Bits>(s, n, out, std::make_integer_sequence<int, group>{});
    for (std::size_t i = done; i < n; ++i) {
        const std::size_t bit = i * Bits;
        const std::size_t word = bit / 32;
        const unsigned shift = bit % 32;
        uint64_t window = Word<Swap>(s, word);
        if (shift + Bits > 32) window |= uint64_t{Word<Swap>(s, word + 1)} << 32;
        out[i] = static_cast<uint16_t>((window >> shift) & mask);
    }
}

// Three 10-bit samples a word; Low is where the lowest starts. Pixels of
// several samples put the first on top (R in bits 22-31); luma and alpha
// rows fill each word from the bottom, as every writer does.
template <bool Swap, int Low, bool FirstOnTop>
void UnpackFilled10(const uint8_t* s, std::size_t n, uint16_t* out) {
    constexpr int first = FirstOnTop ? Low + 20 : Low, step = FirstOnTop ? -10 : 10;
    std::size_t i = 0;
    for (std::size_t w = 0; i + 3 <= n; ++w, i += 3) {
        const uint32_t v = Word<Swap>(s, w);
        out[i] = static_cast<uint16_t>((v >> first) & 0x3FF);
        out[i + 1] = static_cast<uint16_t>((v >> (first + step)) & 0x3FF);
        out[i + 2] = static_cast<uint16_t>((v >> (first + 2 * step)) & 0x3FF);
    }
    if (i < n) {
        const uint32_t v = Word<Swap>(s, i / 3);
        for (int k = 0; i < n; ++i, ++k) out[i] = static_cast<uint16_t>((v >> (first + step * k)) & 0x3FF);
    }
}

bool FirstOnTop(SampleKind kind) {
    return !(kind == SampleKind::Luma || kind == SampleKind::Alpha);
}

// One 12-bit sample a 16-bit unit: Shift 4 for method A, 0 for method B.
template <bool Swap, int Shift>
void UnpackFilled12(const uint8_t* s, std::size_t n, uint16_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>((Unit16<Swap>(s, i) >> Shift) & 0xFFF);
}

template <bool Swap>
void Unpack16(const uint8_t* s, std::size_t n, uint16_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = Unit16<Swap>(s, i);
}

void Unpack8(const uint8_t* s, std::size_t n, uint16_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = s[i];
}

// As many samples as fit in each 32-bit word, left-justified.
template <bool Swap>
void UnpackWords(const uint8_t* s, std::size_t n, int bits, uint16_t* out) {
    const std::size_t perWord = 32 / static_cast<std::size_t>(bits);
    const uint32_t mask = (1u << bits) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const int k = static_cast<int>(i % perWord);
        out[i] = static_cast<uint16_t>((Word<Swap>(s, i / perWord) >> (32 - bits * (k + 1))) & mask);
    }
}

template <bool Swap>
void UnpackFloat(const uint8_t* s, std::size_t n, float* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::bit_cast<float>(Word<Swap>(s, i));
}

template <bool Swap>
void UnpackCodes(const ElementFormat& f, const uint8_t* s, std::size_t n, uint16_t* out) {
    if (f.cineonWords) return UnpackWords<Swap>(s, n, f.bits, out);
    switch (f.bits) {
    case 8: return Unpack8(s, n, out);
    case 10:
        if (f.packing == SamplePacking::Packed) return UnpackPacked<Swap, 10>(s, n, out);
        if (FirstOnTop(f.kind))
            return f.packing == SamplePacking::FilledB ? UnpackFilled10<Swap, 0, true>(s, n, out)
                                                       : UnpackFilled10<Swap, 2, true>(s, n, out);
        return f.packing == SamplePacking::FilledB ? UnpackFilled10<Swap, 0, false>(s, n, out)
                                                   : UnpackFilled10<Swap, 2, false>(s, n, out);
    case 12:
        if (f.packing == SamplePacking::Packed) return UnpackPacked<Swap, 12>(s, n, out);
        if (f.packing == SamplePacking::FilledB) return UnpackFilled12<Swap, 0>(s, n, out);
        return UnpackFilled12<Swap, 4>(s, n, out);
    default: return Unpack16<Swap>(s, n, out);
    }
}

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

// R, G, B samples of width pixels to BGRA8 through the byte table, alpha the
// entry at the highest code.
template <class T>
void LookUpRGB(const uint8_t* table, uint32_t maxCode, const T* s, std::size_t width, uint8_t* destination) {
    const uint32_t opaque = uint32_t{table[maxCode]} << 24;
    for (std::size_t i = 0; i < width; ++i, s += 3)
        Store32(destination + i * 4, uint32_t{table[s[2]]} | uint32_t{table[s[1]]} << 8 | uint32_t{table[s[0]]} << 16 | opaque);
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
    if (layout == PIXFMT_BGRA8U) ready_ = frame.byteTable != nullptr;
    else if (layout == PIXFMT_BGRA32F) ready_ = frame.floatTable != nullptr;
    else if (layout == PIXFMT_BGRA15U) ready_ = !isFloat && (f->bits == 12 || f->bits == 16);
    else if (layout == PIXFMT_RGB10) ready_ = !isFloat && f->bits == 10;
    if (!ready_) return;

    scratch_ = std::make_unique<Scratch>();
    const auto width = static_cast<std::size_t>(frame.width);
    const auto n = static_cast<std::size_t>(SamplesPerRow(f->kind, frame.width));
    if (isFloat) {
        scratch_->floats.resize(n);
        scratch_->values.assign(width, Pixel<float>{0, 0, 0, 0});
        if (f->kind == SampleKind::RGB) scratch_->samples.resize(n);  // their codes, for BGRA8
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
    Scratch& s = *scratch_;
    const auto width = static_cast<std::size_t>(frame_.width);
    const uint32_t layout = frame_.pixelFormat;
    const ElementFormat* alphaElement = alphaSource ? frame_.alphaElement : nullptr;
    const bool alpha = f.HasAlpha() || alphaElement;
    const bool noColour = f.kind == SampleKind::Alpha;
    const int32_t depth = frame_.bitDepth;
    const uint32_t maxCode = (1u << depth) - 1;
    Pixel<uint16_t>* codes = s.codes.data();

    if (f.IsFloat()) {
        frame_.swapBytes ? UnpackFloat<true>(source, s.floats.size(), s.floats.data())
                         : UnpackFloat<false>(source, s.floats.size(), s.floats.data());
        if (layout == PIXFMT_BGRA8U && f.kind == SampleKind::RGB && !alphaElement) {
            FloatsToCodes16(s.floats.data(), s.floats.size(), s.samples.data());
            return LookUpRGB(frame_.byteTable, maxCode, s.samples.data(), width, destination);
        }
        Pixel<float>* v = s.values.data();
        Assemble(f.kind, s.floats.data(), width, nullptr, v);
        if (alphaElement && alphaElement->IsFloat()) {
            frame_.swapBytes ? UnpackFloat<true>(alphaSource, width, s.alphaFloats.data())
                             : UnpackFloat<false>(alphaSource, width, s.alphaFloats.data());
            for (std::size_t i = 0; i < width; ++i) v[i].a = s.alphaFloats[i];
        }
        if (layout == PIXFMT_BGRA32F && frame_.passThrough) {
            // The file's values as they are, over-range and negative included.
            const float opaque = frame_.floatTable[maxCode];
            for (std::size_t i = 0; i < width; ++i)
                StorePixel32f(destination + i * 16, v[i].b, v[i].g, v[i].r, alpha ? v[i].a : opaque);
            return;
        }
        for (std::size_t i = 0; i < width; ++i)
            codes[i] = {FloatCode16(v[i].r), FloatCode16(v[i].g), FloatCode16(v[i].b), FloatCode16(v[i].a)};
    } else {
        // RGB without alpha into BGRA8, the commonest of these forms: looked
        // up straight from the samples (8-bit ones from the row itself).
        if (layout == PIXFMT_BGRA8U && f.kind == SampleKind::RGB && !alphaElement) {
            if (f.bits == 8 && !f.cineonWords && maxCode == 255) {
                const std::size_t done = HasWide10Kernels() ? static_cast<std::size_t>(WideRgb8To8u(
                                                                  source, frame_.width, frame_.byteTable, destination))
                                                            : 0;
                return LookUpRGB(frame_.byteTable, maxCode, source + done * 3, width - done, destination + done * 4);
            }
            frame_.swapBytes ? UnpackCodes<true>(f, source, s.samples.size(), s.samples.data())
                             : UnpackCodes<false>(f, source, s.samples.size(), s.samples.data());
            return LookUpRGB(frame_.byteTable, maxCode, s.samples.data(), width, destination);
        }
        frame_.swapBytes ? UnpackCodes<true>(f, source, s.samples.size(), s.samples.data())
                         : UnpackCodes<false>(f, source, s.samples.size(), s.samples.data());
        Assemble(f.kind, s.samples.data(), width, s.ycc.get(), codes);
        if (alphaElement && !alphaElement->IsFloat()) {
            frame_.swapBytes ? UnpackCodes<true>(*alphaElement, alphaSource, width, s.alphaCodes.data())
                             : UnpackCodes<false>(*alphaElement, alphaSource, width, s.alphaCodes.data());
            for (std::size_t i = 0; i < width; ++i) codes[i].a = s.alphaCodes[i];
        }
    }

    // Alpha is linear coverage: scaled to the layout, never through the table.
    switch (layout) {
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
