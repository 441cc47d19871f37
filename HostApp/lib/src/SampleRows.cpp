#include "SampleRows.h"

#include "FramePixels.h"
#include "orvendian/ByteOrder.h"

namespace hostlib {

using namespace pixels;

std::size_t SampleRowBytes(int width, const SampleShape& shape) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(shape.channels) * (shape.depth == 8 ? 1 : 2);
}

void ImageRowSamples(const Frame& f, int y, const SampleShape& shape, uint8_t* out) {
    const auto n = static_cast<std::size_t>(shape.channels);
    if (shape.depth == 8) {
        ForEachPixel(f, y, [out, n](int x, auto r, auto g, auto b, auto a) {
            const uint16_t v[4] = {ToInt<255>(r), ToInt<255>(g), ToInt<255>(b), ToInt<255>(a)};
            for (std::size_t c = 0; c < n; ++c) out[n * x + c] = static_cast<uint8_t>(v[c]);
        });
        return;
    }
    auto put = [out, n]<bool Big>(std::bool_constant<Big>) {
        return [out, n](int x, auto r, auto g, auto b, auto a) {
            const uint16_t v[4] = {ToInt<65535>(r), ToInt<65535>(g), ToInt<65535>(b), ToInt<65535>(a)};
            for (std::size_t c = 0; c < n; ++c) {
                uint8_t* at = out + 2 * (n * static_cast<std::size_t>(x) + c);
                if constexpr (Big) orvendian::StoreBig16(at, v[c]);
                else orvendian::StoreLittle16(at, v[c]);
            }
        };
    };
    if (shape.bigEndian) ForEachPixel(f, y, put(std::true_type{}));
    else ForEachPixel(f, y, put(std::false_type{}));
}

} // namespace hostlib
