#pragma once
// The channel values of a host frame's pixels, whatever its layout, and
// their rescaling to an image's range: shared by the image writers and the
// raw stream so every output gets the same values.
#include "hostlib/FrameLayouts.h"
#include "hostlib/FrameStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hostlib::pixels {

// An integer channel value on the scale 0..Max of its layout.
template <uint32_t Max>
struct Code {
    uint32_t v;
};
using Code8 = Code<255>;
using Code10 = Code<1023>;
using Code15 = Code<32768>;  // the host's 15-bit range

// To 0..OutMax, rounded to the nearest value (halves up).
template <uint32_t OutMax, uint32_t Max>
uint16_t ToInt(Code<Max> c) {
    const uint64_t v = std::min(c.v, Max);
    return static_cast<uint16_t>((v * OutMax + Max / 2) / Max);
}
template <uint32_t OutMax>
uint16_t ToInt(float f) {
    if (!(f > 0.0f)) return 0;  // NaN too
    if (f >= 1.0f) return OutMax;
    return static_cast<uint16_t>(static_cast<double>(f) * OutMax + 0.5);
}
template <uint32_t Max>
float ToFloat(Code<Max> c) {
    return static_cast<float>(c.v) / static_cast<float>(Max);
}
inline float ToFloat(float f) { return f; }

// Row y of the image (0 = top) in the frame.
inline const char* ImageRow(const Frame& f, int y) {
    const LayoutInfo* info = FindLayout(f.args.layout);
    const int frameRow = info && info->bottomUp ? f.args.height - 1 - y : y;
    return f.pixels + static_cast<std::ptrdiff_t>(frameRow) * f.rowBytes;
}

// Calls put(x, r, g, b, a) for every pixel of image row y from x = from on, with the channel
// values of the frame's layout (a Code or a float); a layout without alpha
// is opaque.
template <class Put>
void ForEachPixel(const Frame& f, int y, Put&& put, int from = 0) {
    const char* row = ImageRow(f, y);
    const int w = f.args.width;
    switch (static_cast<Layout>(f.args.layout)) {
    case Layout::BGRA8U:
        for (int x = from; x < w; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(row) + 4 * x;
            put(x, Code8{p[2]}, Code8{p[1]}, Code8{p[0]}, Code8{p[3]});
        }
        break;
    case Layout::BGRA15U:
        for (int x = from; x < w; ++x) {
            uint16_t bgra[4];
            std::memcpy(bgra, row + 8 * x, sizeof bgra);
            put(x, Code15{bgra[2]}, Code15{bgra[1]}, Code15{bgra[0]}, Code15{bgra[3]});
        }
        break;
    case Layout::RGB10:
        for (int x = from; x < w; ++x) {
            uint32_t word;
            std::memcpy(&word, row + 4 * x, sizeof word);
            put(x, Code10{(word >> 22) & 0x3FF}, Code10{(word >> 12) & 0x3FF}, Code10{(word >> 2) & 0x3FF},
                Code10{1023});
        }
        break;
    case Layout::BGRA32F:
        for (int x = from; x < w; ++x) {
            float bgra[4];
            std::memcpy(bgra, row + 16 * x, sizeof bgra);
            put(x, bgra[2], bgra[1], bgra[0], bgra[3]);
        }
        break;
    }
}

} // namespace hostlib::pixels
