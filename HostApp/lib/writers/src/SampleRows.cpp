/*
 * Turns one image row of a frame into interleaved integer samples or separate float planes. A
 * vector kernel first does as many pixels as it can from the row's start, and its count tells
 * ForEachPixel where the scalar path takes over. A layout with no kernel reports 0 and goes wholly
 * through the scalar path. Both paths must round alike, or a seam would show where they meet.
 */
#include "SampleRows.h"

#include "FramePixels.h"
#include "SampleRowsSimd.h"
#include "orvendian/ByteOrder.h"

#include <bit>
#include <type_traits>

namespace hostlib {

using namespace pixels;

namespace {

// The pixels a vector kernel did from the row's start, for the layouts and
// depths that have one.
int VectorPixels(const Frame& f, int y, const SampleShape& shape, uint8_t* out) {
    const auto* row = reinterpret_cast<const uint8_t*>(ImageRow(f, y));
    const int w = f.args.width, n = shape.channels;
    const auto layout = static_cast<Layout>(f.args.layout);
    // A single byte has no order, so bigEndian plays no part at this depth.
    if (shape.depth == 8) {
        switch (layout) {
        case Layout::RGB10: return simdrows::Rgb10To8(row, w, n, out);
        case Layout::BGRA15U: return simdrows::Bgra15To8(row, w, n, out);
        case Layout::BGRA8U: return simdrows::Bgra8To8(row, w, n, out);
        case Layout::BGRA32F: return simdrows::Float32To8(row, w, n, out);
        }
        // No kernel for this layout: the scalar path starts at pixel 0.
        return 0;
    }
    switch (layout) {
    case Layout::RGB10: return simdrows::Rgb10To16(row, w, n, shape.bigEndian, out);
    case Layout::BGRA15U: return simdrows::Bgra15To16(row, w, n, shape.bigEndian, out);
    case Layout::BGRA8U: return simdrows::Bgra8To16(row, w, n, shape.bigEndian, out);
    case Layout::BGRA32F: return simdrows::Float32To16(row, w, n, shape.bigEndian, out);
    }
    return 0;
}

// The float counterpart of VectorPixels, also returning the pixels done. BGRA8U takes the default
// case and is left to the scalar path.
int VectorPlanes(const Frame& f, int y, int channels, uint8_t* const planes[4]) {
    if constexpr (std::endian::native != std::endian::little) return 0;  // the kernels store native floats
    int layout;
    switch (static_cast<Layout>(f.args.layout)) {
    case Layout::BGRA32F: layout = simdrows::kPlanesFloat; break;
    case Layout::RGB10: layout = simdrows::kPlanes10; break;
    case Layout::BGRA15U: layout = simdrows::kPlanes15; break;
    default: return 0;
    }
    // All four entries are read even for three channels, so the array needs a fourth, though
    // nothing is stored through it then.
    float* const out[4] = {reinterpret_cast<float*>(planes[0]), reinterpret_cast<float*>(planes[1]),
                           reinterpret_cast<float*>(planes[2]), reinterpret_cast<float*>(planes[3])};
    return simdrows::PlanesFrom(reinterpret_cast<const uint8_t*>(ImageRow(f, y)), f.args.width, layout, channels, out);
}

// Converts all four channels but stores the first n: with n = 3, channel 1 of pixel 5 lands at
// byte 2 x (3 x 5 + 1) = 32.
template <bool Big>
auto Put16(uint8_t* out, std::size_t n) {
    return [out, n](int x, auto r, auto g, auto b, auto a) {
        const uint16_t v[4] = {ToInt<65535>(r), ToInt<65535>(g), ToInt<65535>(b), ToInt<65535>(a)};
        for (std::size_t c = 0; c < n; ++c) {
            uint8_t* at = out + 2 * (n * static_cast<std::size_t>(x) + c);
            if constexpr (Big) orvendian::StoreBig16(at, v[c]);
            else orvendian::StoreLittle16(at, v[c]);
        }
    };
}

} // namespace

// Widened before multiplying, so the product is not taken in int: 1920 RGB pixels at 16 bits give
// 11520 bytes.
std::size_t SampleRowBytes(int width, const SampleShape& shape) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(shape.channels) * (shape.depth == 8 ? 1 : 2);
}

void ImageRowSamples(const Frame& f, int y, const SampleShape& shape, uint8_t* out) {
    const auto n = static_cast<std::size_t>(shape.channels);
    const int from = VectorPixels(f, y, shape, out);
    if (shape.depth == 8) {
        ForEachPixel(f, y, [out, n](int x, auto r, auto g, auto b, auto a) {
            const uint16_t v[4] = {ToInt<255>(r), ToInt<255>(g), ToInt<255>(b), ToInt<255>(a)};
            for (std::size_t c = 0; c < n; ++c) out[n * x + c] = static_cast<uint8_t>(v[c]);
        }, from);
    } else if (shape.bigEndian) {
        ForEachPixel(f, y, Put16<true>(out, n), from);
    } else {
        ForEachPixel(f, y, Put16<false>(out, n), from);
    }
}

void ImageRowPlanes(const Frame& f, int y, int channels, uint8_t* const planes[4]) {
    const auto n = static_cast<std::size_t>(channels);
    // VectorPlanes is an argument of this call, so the kernel has finished before the scalar loop
    // begins.
    ForEachPixel(f, y, [planes, n](int x, auto r, auto g, auto b, auto a) {
        const float v[4] = {ToFloat(r), ToFloat(g), ToFloat(b), ToFloat(a)};
        for (std::size_t c = 0; c < n; ++c)
            orvendian::StoreLittle32(planes[c] + 4 * static_cast<std::size_t>(x), std::bit_cast<uint32_t>(v[c]));
    }, VectorPlanes(f, y, channels, planes));
}

} // namespace hostlib
