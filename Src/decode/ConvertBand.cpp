#include "decode/ConvertBand.h"

#include "decode/GenericRows.h"
#include "decode/RowKernels.h"
#include "protocol/PixelFormats.h"

#include <algorithm>
#include <type_traits>
#include <cstddef>

namespace {

// One row converter with the band's constant arguments bound.
struct RowConverter {
    enum class Kind {
        None,
        Filled10To8u,
        Filled10To32f,
        Packed10To8u,
        Packed10To32f,
        U16To8u,
        U16To32f,
        U16To15u,
        CopyWords
    };
    Kind kind = Kind::None;
    int32_t width = 0;
    bool swapBytes = false;
    Filled10Method method = Filled10Method::A;
    const float* floatTable = nullptr;
    const uint8_t* byteTable = nullptr;
    const ByteLanes10* lanes = nullptr;  // the byte table prepared, for the 10-bit byte kernels

    void operator()(uint8_t* src, uint8_t* dst) const {
        switch (kind) {
        case Kind::Filled10To8u: UnpackFilled10To8u(src, width, swapBytes, *lanes, dst, method); break;
        case Kind::Filled10To32f: UnpackFilled10To32f(src, width, swapBytes, floatTable, dst, method); break;
        case Kind::Packed10To8u: UnpackPacked10To8u(src, width, swapBytes, *lanes, dst); break;
        case Kind::Packed10To32f: UnpackPacked10To32f(src, width, swapBytes, floatTable, dst); break;
        case Kind::U16To8u: Unpack16uTo8u(src, width, swapBytes, byteTable, dst); break;
        case Kind::U16To32f: Unpack16uTo32f(src, width, swapBytes, floatTable, dst); break;
        case Kind::U16To15u: Unpack16uTo15u(src, width, swapBytes, dst); break;
        case Kind::CopyWords: CopyFilled10Words(src, width, swapBytes, dst, method); break;
        case Kind::None: break;
        }
    }
};

RowConverter::Kind ChooseKernel(uint32_t pixelFormat, int32_t bitDepth, bool packed, const float* floatTable,
                                const uint8_t* byteTable) {
    using Kind = RowConverter::Kind;
    if (pixelFormat == PIXFMT_BGRA32F) {
        if (floatTable == nullptr)
            return Kind::None;
        if (bitDepth == 16)
            return Kind::U16To32f;
        if (bitDepth == 10)
            return packed ? Kind::Packed10To32f : Kind::Filled10To32f;
        return Kind::None;
    }
    // The pass-through kernels read 4 or 6 bytes a pixel; other data would
    // take them past the end of the row.
    if (pixelFormat == PIXFMT_RGB10)
        return bitDepth == 10 && !packed ? Kind::CopyWords : Kind::None;
    if (pixelFormat == PIXFMT_BGRA15U)
        return bitDepth == 16 ? Kind::U16To15u : Kind::None;
    if (byteTable == nullptr)
        return Kind::None;
    if (bitDepth == 16)
        return Kind::U16To8u;
    if (bitDepth == 10)
        return packed ? Kind::Packed10To8u : Kind::Filled10To8u;
    return Kind::None;
}

// Calls convert(source row, frame row) for the band's rows that fall inside
// the frame.
template <class Convert>
void ForEachRow(const BandDescription& frame, uint8_t* source, int32_t firstRow, int32_t rowCount,
                Convert&& convert, const uint8_t* alphaSource = nullptr) {
    const bool topDown = IsTopDown(frame.pixelFormat);
    auto* pixels = reinterpret_cast<uint8_t*>(frame.destination);
    const int64_t height = frame.height;
    const int64_t first = std::max<int64_t>(0, -int64_t{firstRow});
    const int64_t last = std::min<int64_t>(rowCount, height - firstRow);
    for (int64_t i = first; i < last; ++i) {
        const int64_t r = firstRow + i;
        const int64_t frameRow = topDown ? r : height - 1 - r;
        uint8_t* src = source + static_cast<std::ptrdiff_t>(i) * frame.sourceRowBytes;
        uint8_t* dst = pixels + static_cast<std::ptrdiff_t>(frameRow) * frame.destRowBytes;
        if constexpr (std::is_invocable_v<Convert, uint8_t*, uint8_t*, const uint8_t*>)
            convert(src, dst, alphaSource ? alphaSource + static_cast<std::ptrdiff_t>(i) * frame.alphaRowBytes : nullptr);
        else
            convert(src, dst);
    }
}

} // namespace

void ConvertBand(const BandDescription& frame, uint8_t* source, int32_t firstRow, int32_t rowCount,
                 const uint8_t* alphaSource) {
    if (rowCount <= 0 || frame.width <= 0 || source == nullptr || frame.destination == nullptr)
        return;
    if (frame.generic) {
        GenericRows rows(frame);
        if (rows.Ready())
            ForEachRow(
                frame, source, firstRow, rowCount,
                [&](uint8_t* src, uint8_t* dst, const uint8_t* alpha) { rows.Convert(src, dst, alpha); },
                frame.alphaElement ? alphaSource : nullptr);
        return;
    }
    RowConverter convert{
        ChooseKernel(frame.pixelFormat, frame.bitDepth, frame.packed, frame.floatTable, frame.byteTable),
        frame.width, frame.swapBytes, frame.methodB ? Filled10Method::B : Filled10Method::A, frame.floatTable,
        frame.byteTable};
    if (convert.kind == RowConverter::Kind::None)
        return;
    ByteLanes10 lanes;
    if (convert.kind == RowConverter::Kind::Filled10To8u || convert.kind == RowConverter::Kind::Packed10To8u) {
        if (frame.lanes == nullptr) PrepareByteLanes(frame.byteTable, lanes);
        convert.lanes = frame.lanes ? frame.lanes : &lanes;
    }
    ForEachRow(frame, source, firstRow, rowCount, convert);
}
