#include "SampleRows.h"

#include "FramePixels.h"
#include "SampleRowsSimd.h"
#include "orvendian/ByteOrder.h"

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
    if (shape.depth == 8) {
        switch (layout) {
        case Layout::BGRA8U: return simdrows::Bgra8To8(row, w, n, out);
        case Layout::BGRA32F: return simdrows::Float32To8(row, w, n, out);
        default: return 0;
        }
    }
    switch (layout) {
    case Layout::RGB10: return simdrows::Rgb10To16(row, w, n, shape.bigEndian, out);
    case Layout::BGRA15U: return simdrows::Bgra15To16(row, w, n, shape.bigEndian, out);
    case Layout::BGRA8U: return simdrows::Bgra8To16(row, w, n, shape.bigEndian, out);
    case Layout::BGRA32F: return simdrows::Float32To16(row, w, n, shape.bigEndian, out);
    }
    return 0;
}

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

} // namespace hostlib
