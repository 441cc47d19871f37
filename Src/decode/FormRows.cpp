#include "decode/FormRows.h"

#include "decode/FloatCodes.h"
#include "decode/RowKernels.h"
#include "decode/RowKernels10Wide.h"
#include "decode/RowMemory.h"
#include "decode/RowSamples.h"
#include "decode/YCbCrRows.h"
#include "formats/ElementFormat.h"
#include "protocol/PixelFormats.h"

#include <cstddef>

using namespace rowmem;

namespace {

using K = RowKernel;

// --- BGRA8: colour through the byte table, alpha scaled, opaque its top entry

uint32_t Bgr(const uint8_t* t, uint32_t r, uint32_t g, uint32_t b) {
    return uint32_t{t[b]} | uint32_t{t[g]} << 8 | uint32_t{t[r]} << 16;
}

// R, G, B codes three apart.
template <class T>
void StoreRgb8(const uint8_t* t, uint32_t maxCode, const T* s, std::size_t width, uint8_t* d) {
    const uint32_t opaque = uint32_t{t[maxCode]} << 24;
    for (std::size_t i = 0; i < width; ++i, s += 3) Store32(d + i * 4, Bgr(t, s[0], s[1], s[2]) | opaque);
}

void StorePlanes8(const uint8_t* t, uint32_t maxCode, const uint16_t* r, const uint16_t* g, const uint16_t* b,
                  std::size_t width, uint8_t* d) {
    const uint32_t opaque = uint32_t{t[maxCode]} << 24;
    for (std::size_t i = 0; i < width; ++i) Store32(d + i * 4, Bgr(t, r[i], g[i], b[i]) | opaque);
}

void StoreLuma8(const uint8_t* t, uint32_t maxCode, const uint16_t* y, std::size_t width, uint8_t* d) {
    const uint32_t opaque = uint32_t{t[maxCode]} << 24;
    for (std::size_t i = 0; i < width; ++i) Store32(d + i * 4, uint32_t{t[y[i]]} * 0x010101u | opaque);
}

uint32_t AlphaByte(uint16_t code, float toByte) {
    return static_cast<uint32_t>(static_cast<float>(code) * toByte + 0.5f);
}

// Codes four a pixel, R, G, B and A at the offsets given (RGBA or ABGR).
template <int R, int G, int B, int A>
void StoreFour8(const uint8_t* t, uint32_t maxCode, const uint16_t* s, std::size_t width, uint8_t* d) {
    const float toByte = 255.0f / static_cast<float>(maxCode);
    for (std::size_t i = 0; i < width; ++i, s += 4)
        Store32(d + i * 4, Bgr(t, s[R], s[G], s[B]) | AlphaByte(s[A], toByte) << 24);
}

void StoreAlpha8(uint32_t maxCode, const uint16_t* a, std::size_t width, uint8_t* d) {
    const float toByte = 255.0f / static_cast<float>(maxCode);
    for (std::size_t i = 0; i < width; ++i) Store32(d + i * 4, AlphaByte(a[i], toByte) << 24);
}

void StorePlanesAlpha8(const uint8_t* t, uint32_t maxCode, const uint16_t* r, const uint16_t* g, const uint16_t* b,
                       const uint16_t* a, std::size_t width, uint8_t* d) {
    const float toByte = 255.0f / static_cast<float>(maxCode);
    for (std::size_t i = 0; i < width; ++i)
        Store32(d + i * 4, Bgr(t, r[i], g[i], b[i]) | AlphaByte(a[i], toByte) << 24);
}

// R, G, B codes three apart, alpha from a plane beside.
void StoreRgbAlpha8(const uint8_t* t, uint32_t maxCode, const uint16_t* s, const uint16_t* a, std::size_t width,
                    uint8_t* d) {
    const float toByte = 255.0f / static_cast<float>(maxCode);
    for (std::size_t i = 0; i < width; ++i, s += 3)
        Store32(d + i * 4, Bgr(t, s[0], s[1], s[2]) | AlphaByte(a[i], toByte) << 24);
}

// --- BGRA32F: streamed to memory where the row allows

template <class Pixel>
void StorePixels32f(uint8_t* d, std::size_t width, Pixel&& pixel) {
    if (!CanStream(d)) {
        for (std::size_t i = 0; i < width; ++i) pixel(i, [&](float b, float g, float r, float a) { StorePixel32f(d + i * 16, b, g, r, a); });
        return;
    }
    for (std::size_t i = 0; i < width; ++i) pixel(i, [&](float b, float g, float r, float a) { StreamPixel32f(d + i * 16, b, g, r, a); });
    FinishStreaming();
}

void StoreRgb32f(const float* t, uint32_t maxCode, const uint16_t* s, std::size_t width, uint8_t* d) {
    const float opaque = t[maxCode];
    StorePixels32f(d, width, [&](std::size_t i, auto&& put) { put(t[s[3 * i + 2]], t[s[3 * i + 1]], t[s[3 * i]], opaque); });
}

void StorePlanes32f(const float* t, uint32_t maxCode, const uint16_t* r, const uint16_t* g, const uint16_t* b,
                    std::size_t width, uint8_t* d) {
    const float opaque = t[maxCode];
    StorePixels32f(d, width, [&](std::size_t i, auto&& put) { put(t[b[i]], t[g[i]], t[r[i]], opaque); });
}

void StoreLuma32f(const float* t, uint32_t maxCode, const uint16_t* y, std::size_t width, uint8_t* d) {
    const float opaque = t[maxCode];
    StorePixels32f(d, width, [&](std::size_t i, auto&& put) {
        const float v = t[y[i]];
        put(v, v, v, opaque);
    });
}

template <int R, int G, int B, int A>
void StoreFour32f(const float* t, uint32_t maxCode, const uint16_t* s, std::size_t width, uint8_t* d) {
    const float scale = static_cast<float>(maxCode);
    StorePixels32f(d, width, [&](std::size_t i, auto&& put) {
        const uint16_t* c = s + 4 * i;
        put(t[c[B]], t[c[G]], t[c[R]], static_cast<float>(c[A]) / scale);
    });
}

void StoreAlpha32f(uint32_t maxCode, const uint16_t* a, std::size_t width, uint8_t* d) {
    const float scale = static_cast<float>(maxCode);
    StorePixels32f(d, width,
                   [&](std::size_t i, auto&& put) { put(0.0f, 0.0f, 0.0f, static_cast<float>(a[i]) / scale); });
}

void StorePlanesAlpha32f(const float* t, uint32_t maxCode, const uint16_t* r, const uint16_t* g, const uint16_t* b,
                         const uint16_t* a, std::size_t width, uint8_t* d) {
    const float scale = static_cast<float>(maxCode);
    StorePixels32f(d, width, [&](std::size_t i, auto&& put) {
        put(t[b[i]], t[g[i]], t[r[i]], static_cast<float>(a[i]) / scale);
    });
}

void StoreRgbAlpha32f(const float* t, uint32_t maxCode, const uint16_t* s, const uint16_t* a, std::size_t width,
                      uint8_t* d) {
    const float scale = static_cast<float>(maxCode);
    StorePixels32f(d, width, [&](std::size_t i, auto&& put) {
        put(t[s[3 * i + 2]], t[s[3 * i + 1]], t[s[3 * i]], static_cast<float>(a[i]) / scale);
    });
}

// YCbCr with alpha, its alpha samples moved out to a plane of their own:
// 4:4:4 leaves Cb Y Cr, 4:2:2 Cb Y Cr Y, as the kernels without alpha read.
void SplitAlpha444(const uint16_t* s, std::size_t width, uint16_t* ycc, uint16_t* a) {
    for (std::size_t i = 0; i < width; ++i, s += 4, ycc += 3)
        ycc[0] = s[0], ycc[1] = s[1], ycc[2] = s[2], a[i] = s[3];
}

void SplitAlpha422(const uint16_t* s, std::size_t pairs, uint16_t* ycc, uint16_t* a) {
    for (std::size_t p = 0; p < pairs; ++p, s += 6, ycc += 4, a += 2)
        ycc[0] = s[0], ycc[1] = s[1], a[0] = s[2], ycc[2] = s[3], ycc[3] = s[4], a[1] = s[5];
}

// The file's values as they are, over-range and negative included.
void StoreFloatRgb32f(const float* v, float opaque, std::size_t width, uint8_t* d) {
    StorePixels32f(d, width, [&](std::size_t i, auto&& put) { put(v[3 * i + 2], v[3 * i + 1], v[3 * i], opaque); });
}

void StoreFloatRgba32f(const float* v, std::size_t width, uint8_t* d) {
    StorePixels32f(d, width, [&](std::size_t i, auto&& put) { put(v[4 * i + 2], v[4 * i + 1], v[4 * i], v[4 * i + 3]); });
}

// The kernels that read the row's bytes themselves, without the samples' row.
bool IsFusedKernel(RowKernel k) {
    return k == K::Rgb8To8u || k == K::Rgb12FilledTo8u || k == K::Rgb12FilledTo32f;
}
bool IsFloatKernel(RowKernel k) { return k >= K::FloatRgbTo8u && k <= K::FloatRgbaTo32f; }
bool HasAlpha(RowKernel k) { return k >= K::YCbCrA444To8u && k <= K::YCbCrA422To32f; }
bool Is422(RowKernel k) {
    return k == K::YCbCr422To8u || k == K::YCbCr422To32f || k == K::YCbCrA422To8u || k == K::YCbCrA422To32f;
}
bool ReadsAlphaRows(RowKernel k) { return k >= K::RgbAlphaRowsTo8u && k <= K::LumaAlphaRowsTo32f; }
bool IsYCbCr(RowKernel k) {
    return Is422(k) || HasAlpha(k) || k == K::YCbCr444To8u || k == K::YCbCr444To32f;
}

} // namespace

FormRows::FormRows(const BandDescription& frame)
    : frame_(frame), maxCode_((1u << frame.bitDepth) - 1) {
    const ElementFormat& f = *frame.picture;
    const auto width = static_cast<std::size_t>(frame.width);
    const auto n = static_cast<std::size_t>(SamplesPerRow(f.kind, frame.width));
    if (!IsFusedKernel(frame.kernel)) samples_.resize(n);
    if (IsFloatKernel(frame.kernel)) floats_.resize(n);
    if (IsYCbCr(frame.kernel)) {
        ycc_.emplace(f.rec601, f.bits);
        planes_.resize(3 * (width + 1));
        if (Is422(frame.kernel)) offsets_.resize(3 * ((width + 1) / 2 + 1));
    }
    if (HasAlpha(frame.kernel)) {
        yccSamples_.resize(n);
        alpha_.resize(width + 1);
    }
    if (ReadsAlphaRows(frame.kernel)) alpha_.resize(width);
}

void FormRows::Convert(const uint8_t* source, uint8_t* destination, const uint8_t* alphaSource) {
    const ElementFormat& f = *frame_.picture;
    const auto width = static_cast<std::size_t>(frame_.width);
    const uint8_t* bytes = frame_.byteTable;
    const float* floats = frame_.floatTable;
    if (frame_.kernel == K::Rgb8To8u) {
        const std::size_t done =
            HasWide10Kernels() ? static_cast<std::size_t>(WideRgb8To8u(source, frame_.width, bytes, destination)) : 0;
        return StoreRgb8(bytes, maxCode_, source + 3 * done, width - done, destination + done * 4);
    }
    const bool methodB = f.packing == SamplePacking::FilledB;
    if (frame_.kernel == K::Rgb12FilledTo8u)
        return Unpack12uTo8u(source, frame_.width, frame_.swapBytes, methodB, bytes, destination);
    if (frame_.kernel == K::Rgb12FilledTo32f)
        return Unpack12uTo32f(source, frame_.width, frame_.swapBytes, methodB, floats, destination);
    if (IsFloatKernel(frame_.kernel)) return ConvertFloats(source, destination);

    uint16_t* s = samples_.data();
    UnpackCodes(f, frame_.swapBytes, source, samples_.size(), s);
    if (ReadsAlphaRows(frame_.kernel)) return StoreWithAlphaRow(s, alphaSource, destination);
    if (!IsYCbCr(frame_.kernel)) return StoreCodes(s, destination);
    // The YCbCr kernels' planes.
    uint16_t *r = planes_.data(), *g = r + width + 1, *b = g + width + 1;
    const uint16_t* a = nullptr;
    if (HasAlpha(frame_.kernel)) {
        if (Is422(frame_.kernel)) SplitAlpha422(s, (width + 1) / 2, yccSamples_.data(), alpha_.data());
        else SplitAlpha444(s, width, yccSamples_.data(), alpha_.data());
        s = yccSamples_.data();
        a = alpha_.data();
    }
    if (Is422(frame_.kernel)) YCbCr422ToCodes(*ycc_, s, width, offsets_.data(), r, g, b);
    else YCbCr444ToCodes(*ycc_, s, width, r, g, b);
    const bool to8u = frame_.pixelFormat == PIXFMT_BGRA8U;
    if (a) return to8u ? StorePlanesAlpha8(bytes, maxCode_, r, g, b, a, width, destination)
                       : StorePlanesAlpha32f(floats, maxCode_, r, g, b, a, width, destination);
    if (to8u) StorePlanes8(bytes, maxCode_, r, g, b, width, destination);
    else StorePlanes32f(floats, maxCode_, r, g, b, width, destination);
}

// The integer forms whose codes go straight to the layout.
void FormRows::StoreCodes(const uint16_t* s, uint8_t* destination) const {
    const auto width = static_cast<std::size_t>(frame_.width);
    const uint8_t* bytes = frame_.byteTable;
    const float* floats = frame_.floatTable;
    switch (frame_.kernel) {
    case K::RgbCodesTo8u: return StoreRgb8(bytes, maxCode_, s, width, destination);
    case K::RgbCodesTo32f: return StoreRgb32f(floats, maxCode_, s, width, destination);
    case K::LumaTo8u: return StoreLuma8(bytes, maxCode_, s, width, destination);
    case K::LumaTo32f: return StoreLuma32f(floats, maxCode_, s, width, destination);
    case K::RgbaTo8u: return StoreFour8<0, 1, 2, 3>(bytes, maxCode_, s, width, destination);
    case K::RgbaTo32f: return StoreFour32f<0, 1, 2, 3>(floats, maxCode_, s, width, destination);
    case K::AbgrTo8u: return StoreFour8<3, 2, 1, 0>(bytes, maxCode_, s, width, destination);
    case K::AbgrTo32f: return StoreFour32f<3, 2, 1, 0>(floats, maxCode_, s, width, destination);
    case K::AlphaTo8u: return StoreAlpha8(maxCode_, s, width, destination);
    case K::AlphaTo32f: return StoreAlpha32f(maxCode_, s, width, destination);
    default: return;
    }
}

// The picture's codes with the alpha element's row as A; without that row,
// the picture's alone, opaque as the generic rows have it.
void FormRows::StoreWithAlphaRow(const uint16_t* s, const uint8_t* alphaSource, uint8_t* destination) {
    const auto width = static_cast<std::size_t>(frame_.width);
    const uint8_t* bytes = frame_.byteTable;
    const float* floats = frame_.floatTable;
    const bool luma = frame_.kernel == K::LumaAlphaRowsTo8u || frame_.kernel == K::LumaAlphaRowsTo32f;
    const bool to8u = frame_.kernel == K::RgbAlphaRowsTo8u || frame_.kernel == K::LumaAlphaRowsTo8u;
    if (!alphaSource || !frame_.alphaElement) {
        if (luma) return to8u ? StoreLuma8(bytes, maxCode_, s, width, destination)
                              : StoreLuma32f(floats, maxCode_, s, width, destination);
        return to8u ? StoreRgb8(bytes, maxCode_, s, width, destination)
                    : StoreRgb32f(floats, maxCode_, s, width, destination);
    }
    uint16_t* a = alpha_.data();
    UnpackCodes(*frame_.alphaElement, frame_.swapBytes, alphaSource, width, a);
    if (luma) return to8u ? StorePlanesAlpha8(bytes, maxCode_, s, s, s, a, width, destination)
                          : StorePlanesAlpha32f(floats, maxCode_, s, s, s, a, width, destination);
    to8u ? StoreRgbAlpha8(bytes, maxCode_, s, a, width, destination)
         : StoreRgbAlpha32f(floats, maxCode_, s, a, width, destination);
}

// Float samples convert as 16-bit codes, FloatCode16 of each.
void FormRows::ConvertFloats(const uint8_t* source, uint8_t* destination) {
    const auto width = static_cast<std::size_t>(frame_.width);
    float* v = floats_.data();
    UnpackFloats(frame_.swapBytes, source, floats_.size(), v);
    const bool asTheyAre = frame_.passThrough;
    if (frame_.kernel == K::FloatRgbTo32f && asTheyAre)
        return StoreFloatRgb32f(v, frame_.floatTable[maxCode_], width, destination);
    if (frame_.kernel == K::FloatRgbaTo32f && asTheyAre) return StoreFloatRgba32f(v, width, destination);
    uint16_t* c = samples_.data();
    FloatsToCodes16(v, floats_.size(), c);
    switch (frame_.kernel) {
    case K::FloatRgbTo8u: return StoreRgb8(frame_.byteTable, maxCode_, c, width, destination);
    case K::FloatRgbTo32f: return StoreRgb32f(frame_.floatTable, maxCode_, c, width, destination);
    case K::FloatRgbaTo8u: return StoreFour8<0, 1, 2, 3>(frame_.byteTable, maxCode_, c, width, destination);
    case K::FloatRgbaTo32f: return StoreFour32f<0, 1, 2, 3>(frame_.floatTable, maxCode_, c, width, destination);
    default: return;
    }
}
