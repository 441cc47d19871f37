// The form kernels against the generic rows, their reference: the same
// bytes for every form they fill, over widths that end in every vector tail,
// both byte orders, rows and frames at odd addresses. And the one choice of
// a converter: each form's kernel, and agreement with what the generic rows
// can fill.
#include "decode/ConvertBand.h"
#include "decode/GenericRows.h"
#include "decode/RowKernel.h"
#include "formats/ElementFormat.h"
#include "protocol/PixelFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

using K = RowKernel;

// Tables whose entries differ from their neighbours', so a code one off or
// a channel swapped shows.
struct Tables {
    std::vector<uint8_t> bytes;
    std::vector<float> floats;
    explicit Tables(int bits) {
        const uint32_t n = 1u << bits;
        for (uint32_t c = 0; c < n; ++c) {
            bytes.push_back(uint8_t(c * 2654435761u >> 13));
            floats.push_back(float(c * 40503u % 65521u) / 65521.0f - 0.25f);
        }
    }
};

ElementFormat Format(SampleKind kind, int bits, SamplePacking packing = SamplePacking::FilledA, bool cineon = false) {
    ElementFormat f;
    f.kind = kind;
    f.bits = bits;
    f.packing = packing;
    f.cineonWords = cineon;
    return f;
}

int32_t TableDepth(const ElementFormat& f) { return f.IsFloat() ? 16 : f.bits; }

RowForm FormOf(const ElementFormat& f, uint32_t layout) {
    RowForm form;
    form.layout = layout;
    form.bitDepth = TableDepth(f);
    form.packed = f.packing == SamplePacking::Packed;
    form.generic = true;
    form.picture = f;
    return form;
}

// Random row bytes; float rows hold levels in and out of [0, 1] and the
// specials.
std::vector<uint8_t> RowBytes(const ElementFormat& f, std::size_t size, std::mt19937& random) {
    std::vector<uint8_t> row(size);
    for (auto& b : row) b = uint8_t(random());
    if (!f.IsFloat()) return row;
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.0f, 1.0f, 0.0f};
    std::uniform_real_distribution<float> level(-0.5f, 1.5f);
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const float v = random() % 8 == 0 ? specials[random() % 6] : level(random);
        std::memcpy(row.data() + i, &v, 4);
    }
    return row;
}

// One row through a kernel into a frame at frameOffset bytes past a 64-byte
// boundary; nothing written past the row.
// An alpha element, when given, has its row beside the picture's.
struct AlphaRow {
    const ElementFormat* format = nullptr;
    const std::vector<uint8_t>* row = nullptr;
};

std::vector<uint8_t> Convert(const ElementFormat& f, uint32_t layout, K kernel, bool swap, bool passThrough,
                             int32_t width, const std::vector<uint8_t>& row, std::size_t rowOffset,
                             std::size_t frameOffset, const Tables& t, AlphaRow alpha = {}) {
    constexpr std::size_t kGuard = 64;
    const std::size_t rowBytes = std::size_t(width) * BytesPerPixel(layout);
    std::vector<uint8_t> frame(rowBytes + 2 * kGuard + 64, 0xCD);
    uint8_t* out = frame.data() + (64 - reinterpret_cast<uintptr_t>(frame.data()) % 64) % 64 + frameOffset;
    std::vector<uint8_t> source(row.size() + rowOffset);
    std::memcpy(source.data() + rowOffset, row.data(), row.size());
    BandDescription d;
    d.destination = reinterpret_cast<char*>(out);
    d.destRowBytes = int32_t(rowBytes);
    d.width = width;
    d.height = 1;
    d.swapBytes = swap;
    d.sourceRowBytes = int32_t(row.size());
    d.bitDepth = TableDepth(f);
    d.pixelFormat = layout;
    d.floatTable = t.floats.data();
    d.byteTable = t.bytes.data();
    d.picture = &f;
    d.passThrough = passThrough;
    d.kernel = kernel;
    if (alpha.format) {
        d.alphaElement = alpha.format;
        d.alphaRowBytes = int32_t(alpha.row->size());
    }
    ConvertBand(d, source.data() + rowOffset, 0, 1, alpha.format ? alpha.row->data() : nullptr);
    for (std::size_t i = 0; i < kGuard; ++i) EXPECT_EQ(out[rowBytes + i], 0xCD) << "written past the row";
    return {out, out + rowBytes};
}

struct Case {
    const char* what;
    ElementFormat format;
    uint32_t layout;
    K kernel;
    std::optional<ElementFormat> alphaElement = std::nullopt;
};

const Case kCases[] = {
    {"8-bit RGB", Format(SampleKind::RGB, 8), PIXFMT_BGRA8U, K::Rgb8To8u},
    {"8-bit RGB", Format(SampleKind::RGB, 8), PIXFMT_BGRA32F, K::RgbCodesTo32f},
    {"8-bit RGB in words", Format(SampleKind::RGB, 8, SamplePacking::FilledA, true), PIXFMT_BGRA8U, K::RgbCodesTo8u},
    {"12-bit packed RGB", Format(SampleKind::RGB, 12, SamplePacking::Packed), PIXFMT_BGRA8U, K::RgbCodesTo8u},
    {"12-bit packed RGB", Format(SampleKind::RGB, 12, SamplePacking::Packed), PIXFMT_BGRA32F, K::RgbCodesTo32f},
    {"12-bit filled RGB", Format(SampleKind::RGB, 12), PIXFMT_BGRA8U, K::Rgb12FilledTo8u},
    {"12-bit filled RGB", Format(SampleKind::RGB, 12), PIXFMT_BGRA32F, K::Rgb12FilledTo32f},
    {"12-bit filled B RGB", Format(SampleKind::RGB, 12, SamplePacking::FilledB), PIXFMT_BGRA8U, K::Rgb12FilledTo8u},
    {"12-bit filled B RGB", Format(SampleKind::RGB, 12, SamplePacking::FilledB), PIXFMT_BGRA32F, K::Rgb12FilledTo32f},
    {"12-bit RGB in words", Format(SampleKind::RGB, 12, SamplePacking::FilledA, true), PIXFMT_BGRA32F, K::RgbCodesTo32f},
    {"10-bit filled RGB", Format(SampleKind::RGB, 10), PIXFMT_BGRA32F, K::RgbCodesTo32f},
    {"8-bit RGBA", Format(SampleKind::RGBA, 8), PIXFMT_BGRA8U, K::RgbaTo8u},
    {"16-bit RGBA", Format(SampleKind::RGBA, 16), PIXFMT_BGRA8U, K::RgbaTo8u},
    {"16-bit RGBA", Format(SampleKind::RGBA, 16), PIXFMT_BGRA32F, K::RgbaTo32f},
    {"10-bit packed RGBA", Format(SampleKind::RGBA, 10, SamplePacking::Packed), PIXFMT_BGRA32F, K::RgbaTo32f},
    {"8-bit ABGR", Format(SampleKind::ABGR, 8), PIXFMT_BGRA8U, K::AbgrTo8u},
    {"16-bit ABGR", Format(SampleKind::ABGR, 16), PIXFMT_BGRA32F, K::AbgrTo32f},
    {"10-bit packed ABGR", Format(SampleKind::ABGR, 10, SamplePacking::Packed), PIXFMT_BGRA8U, K::AbgrTo8u},
    {"8-bit alpha", Format(SampleKind::Alpha, 8), PIXFMT_BGRA8U, K::AlphaTo8u},
    {"10-bit filled alpha", Format(SampleKind::Alpha, 10), PIXFMT_BGRA32F, K::AlphaTo32f},
    {"16-bit alpha", Format(SampleKind::Alpha, 16), PIXFMT_BGRA8U, K::AlphaTo8u},
    {"8-bit 4:4:4 with alpha", Format(SampleKind::CbYCrA, 8), PIXFMT_BGRA8U, K::YCbCrA444To8u},
    {"10-bit 4:4:4 with alpha", Format(SampleKind::CbYCrA, 10), PIXFMT_BGRA32F, K::YCbCrA444To32f},
    {"8-bit 4:2:2 with alpha", Format(SampleKind::CbYACrYA, 8), PIXFMT_BGRA32F, K::YCbCrA422To32f},
    {"10-bit 4:2:2 with alpha", Format(SampleKind::CbYACrYA, 10), PIXFMT_BGRA8U, K::YCbCrA422To8u},
    {"16-bit 4:2:2 with alpha", Format(SampleKind::CbYACrYA, 16), PIXFMT_BGRA8U, K::YCbCrA422To8u},
    {"8-bit luma", Format(SampleKind::Luma, 8), PIXFMT_BGRA8U, K::LumaTo8u},
    {"10-bit filled luma", Format(SampleKind::Luma, 10), PIXFMT_BGRA8U, K::LumaTo8u},
    {"10-bit packed luma", Format(SampleKind::Luma, 10, SamplePacking::Packed), PIXFMT_BGRA32F, K::LumaTo32f},
    {"16-bit luma", Format(SampleKind::Luma, 16), PIXFMT_BGRA32F, K::LumaTo32f},
    {"8-bit 4:4:4", Format(SampleKind::CbYCr, 8), PIXFMT_BGRA8U, K::YCbCr444To8u},
    {"10-bit 4:4:4", Format(SampleKind::CbYCr, 10), PIXFMT_BGRA32F, K::YCbCr444To32f},
    {"8-bit 4:2:2", Format(SampleKind::CbYCrY, 8), PIXFMT_BGRA8U, K::YCbCr422To8u},
    {"8-bit 4:2:2", Format(SampleKind::CbYCrY, 8), PIXFMT_BGRA32F, K::YCbCr422To32f},
    {"10-bit 4:2:2", Format(SampleKind::CbYCrY, 10), PIXFMT_BGRA8U, K::YCbCr422To8u},
    {"10-bit packed 4:2:2", Format(SampleKind::CbYCrY, 10, SamplePacking::Packed), PIXFMT_BGRA32F, K::YCbCr422To32f},
    {"float RGB", Format(SampleKind::RGB, 32), PIXFMT_BGRA8U, K::FloatRgbTo8u},
    {"float RGB", Format(SampleKind::RGB, 32), PIXFMT_BGRA32F, K::FloatRgbTo32f},
    {"float RGBA", Format(SampleKind::RGBA, 32), PIXFMT_BGRA8U, K::FloatRgbaTo8u},
    {"float RGBA", Format(SampleKind::RGBA, 32), PIXFMT_BGRA32F, K::FloatRgbaTo32f},
    {"8-bit RGB, alpha element", Format(SampleKind::RGB, 8), PIXFMT_BGRA8U, K::RgbAlphaRowsTo8u,
     Format(SampleKind::Alpha, 8)},
    {"10-bit RGB, packed alpha element", Format(SampleKind::RGB, 10), PIXFMT_BGRA8U, K::RgbAlphaRowsTo8u,
     Format(SampleKind::Alpha, 10, SamplePacking::Packed)},
    {"12-bit filled B RGB, alpha element", Format(SampleKind::RGB, 12, SamplePacking::FilledB), PIXFMT_BGRA32F,
     K::RgbAlphaRowsTo32f, Format(SampleKind::Alpha, 12, SamplePacking::FilledB)},
    {"16-bit RGB, alpha element", Format(SampleKind::RGB, 16), PIXFMT_BGRA32F, K::RgbAlphaRowsTo32f,
     Format(SampleKind::Alpha, 16)},
    {"8-bit luma, alpha element", Format(SampleKind::Luma, 8), PIXFMT_BGRA32F, K::LumaAlphaRowsTo32f,
     Format(SampleKind::Alpha, 8)},
    {"10-bit packed luma, filled alpha element", Format(SampleKind::Luma, 10, SamplePacking::Packed),
     PIXFMT_BGRA8U, K::LumaAlphaRowsTo8u, Format(SampleKind::Alpha, 10)},
    {"16-bit luma, alpha element", Format(SampleKind::Luma, 16), PIXFMT_BGRA8U, K::LumaAlphaRowsTo8u,
     Format(SampleKind::Alpha, 16)},
};

TEST(FormRows, EachFormTakesItsKernel) {
    for (const Case& c : kCases) {
        RowForm form = FormOf(c.format, c.layout);
        form.alphaElement = c.alphaElement.has_value();
        EXPECT_EQ(ChooseRowKernel(form), c.kernel) << c.what;
    }
    // A float picture with an alpha element beside it: the generic rows read it.
    RowForm withAlpha = FormOf(Format(SampleKind::RGB, 32), PIXFMT_BGRA8U);
    withAlpha.alphaElement = true;
    EXPECT_EQ(ChooseRowKernel(withAlpha), K::Generic);
}

TEST(FormRows, EveryKernelWritesWhatTheGenericRowsWrite) {
    std::mt19937 random(30);
    std::vector<int32_t> widths;
    for (int32_t w = 1; w <= 70; ++w) widths.push_back(w);
    for (int32_t w : {127, 128, 129, 191, 255, 257}) widths.push_back(w);
    for (const Case& c : kCases) {
        const Tables t(TableDepth(c.format));
        for (bool swap : {false, true})
            for (bool passThrough : {false, true}) {
                if (passThrough && !(c.format.IsFloat() && c.layout == PIXFMT_BGRA32F)) continue;
                for (int32_t width : widths) {
                    const auto row = RowBytes(c.format, *ElementRowBytes(c.format, width), random);
                    std::vector<uint8_t> alphaBytes;
                    AlphaRow alpha;
                    if (c.alphaElement) {
                        alphaBytes = RowBytes(*c.alphaElement, *ElementRowBytes(*c.alphaElement, width), random);
                        alpha = {&*c.alphaElement, &alphaBytes};
                    }
                    const std::size_t rowOffset = std::size_t(width % 4), frameOffset = width % 3 == 0 ? 4 : 0;
                    SCOPED_TRACE(testing::Message() << c.what << " to " << std::hex << c.layout << std::dec
                                                    << " swap " << swap << " as is " << passThrough << " width "
                                                    << width);
                    const auto want =
                        Convert(c.format, c.layout, K::Generic, swap, passThrough, width, row, rowOffset, frameOffset, t,
                                alpha);
                    const auto got =
                        Convert(c.format, c.layout, c.kernel, swap, passThrough, width, row, rowOffset, frameOffset, t,
                                alpha);
                    ASSERT_EQ(got, want);
                }
            }
    }
}

// The reference is there for every form and layout a kernel is chosen for,
// and the generic rows refuse what the choice refuses.
TEST(FormRows, TheGenericRowsFillWhatTheChoiceAccepts) {
    const SampleKind kinds[] = {SampleKind::RGB,    SampleKind::RGBA,     SampleKind::ABGR,
                                SampleKind::Luma,   SampleKind::Alpha,    SampleKind::CbYCrY,
                                SampleKind::CbYACrYA, SampleKind::CbYCr, SampleKind::CbYCrA};
    const uint32_t layouts[] = {PIXFMT_BGRA8U, PIXFMT_BGRA32F, PIXFMT_BGRA15U, PIXFMT_RGB10};
    const Tables t(16);
    for (SampleKind kind : kinds)
        for (int bits : {8, 10, 12, 16, 32})
            for (SamplePacking packing : {SamplePacking::FilledA, SamplePacking::Packed})
                for (uint32_t layout : layouts) {
                    const ElementFormat f = Format(kind, bits, packing);
                    if (f.IsFloat() && f.IsYCbCr()) continue;  // clip description refuses float YCbCr
                    const K kernel = ChooseRowKernel(FormOf(f, layout));
                    BandDescription d;
                    d.width = 8;
                    d.height = 1;
                    d.bitDepth = TableDepth(f);
                    d.packed = packing == SamplePacking::Packed;
                    d.pixelFormat = layout;
                    d.floatTable = t.floats.data();
                    d.byteTable = t.bytes.data();
                    d.picture = &f;
                    EXPECT_EQ(GenericRows(d).Ready(), kernel != K::None)
                        << int(kind) << " " << bits << " " << int(packing) << " " << std::hex << layout;
                }
}

} // namespace
