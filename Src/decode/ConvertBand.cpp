#include "decode/ConvertBand.h"

#include "decode/FormRows.h"
#include "decode/GenericRows.h"
#include "decode/RowKernels.h"
#include "protocol/PixelFormats.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <cstddef>

namespace {

// The first kernels' row converter, the band's constant arguments bound.
struct FirstRows {
    const BandDescription& frame;
    ByteLanes10 ownLanes;
    const ByteLanes10* lanes = nullptr;  // the byte table prepared, for the 10-bit byte kernels

    explicit FirstRows(const BandDescription& f) : frame(f) {
        if (f.kernel == RowKernel::Filled10To8u || f.kernel == RowKernel::Packed10To8u) {
            if (f.lanes == nullptr) PrepareByteLanes(f.byteTable, ownLanes);
            lanes = f.lanes ? f.lanes : &ownLanes;
        }
    }

    void operator()(uint8_t* src, uint8_t* dst) const {
        const int32_t width = frame.width;
        const bool swap = frame.swapBytes;
        const Filled10Method method = frame.methodB ? Filled10Method::B : Filled10Method::A;
        switch (frame.kernel) {
        case RowKernel::Filled10To8u: UnpackFilled10To8u(src, width, swap, *lanes, dst, method); break;
        case RowKernel::Filled10To32f: UnpackFilled10To32f(src, width, swap, frame.floatTable, dst, method); break;
        case RowKernel::Packed10To8u: UnpackPacked10To8u(src, width, swap, *lanes, dst); break;
        case RowKernel::Packed10To32f: UnpackPacked10To32f(src, width, swap, frame.floatTable, dst); break;
        case RowKernel::Rgb16To8u: Unpack16uTo8u(src, width, swap, frame.byteTable, dst); break;
        case RowKernel::Rgb16To32f: Unpack16uTo32f(src, width, swap, frame.floatTable, dst); break;
        case RowKernel::Rgb16To15u: Unpack16uTo15u(src, width, swap, dst); break;
        case RowKernel::CopyFilled10: CopyFilled10Words(src, width, swap, dst, method); break;
        default: break;
        }
    }
};

// The table the layout looks its values up in is there.
bool HasTable(const BandDescription& frame) {
    if (frame.pixelFormat == PIXFMT_BGRA8U) return frame.byteTable != nullptr;
    if (frame.pixelFormat == PIXFMT_BGRA32F) return frame.floatTable != nullptr;
    return true;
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

// Whichever converter the band's kernel has; none for a missing table or the
// kernel None.
struct BandRows::Rows {
    std::optional<GenericRows> generic;
    std::optional<FormRows> form;
    std::optional<FirstRows> first;
};

// Default-initialised: the first kernels' lanes are written only where used.
BandRows::BandRows(const BandDescription& frame) : frame_(frame), rows_(new Rows) {
    if (frame.width <= 0 || frame.destination == nullptr || !HasTable(frame)) return;
    if (frame.kernel == RowKernel::Generic) {
        rows_->generic.emplace(frame);
        if (!rows_->generic->Ready()) rows_->generic.reset();
    } else if (IsFormKernel(frame.kernel)) {
        rows_->form.emplace(frame);
    } else if (frame.kernel != RowKernel::None) {
        rows_->first.emplace(frame);
    }
}

BandRows::~BandRows() = default;

void BandRows::Convert(uint8_t* source, int32_t firstRow, int32_t rowCount, const uint8_t* alphaSource) {
    if (rowCount <= 0 || source == nullptr) return;
    Rows& r = *rows_;
    if (r.generic)
        ForEachRow(
            frame_, source, firstRow, rowCount,
            [&](uint8_t* src, uint8_t* dst, const uint8_t* alpha) { r.generic->Convert(src, dst, alpha); },
            frame_.alphaElement ? alphaSource : nullptr);
    else if (r.form)
        ForEachRow(
            frame_, source, firstRow, rowCount,
            [&](uint8_t* src, uint8_t* dst, const uint8_t* alpha) { r.form->Convert(src, dst, alpha); },
            frame_.alphaElement ? alphaSource : nullptr);
    else if (r.first)
        ForEachRow(frame_, source, firstRow, rowCount, *r.first);
}

void ConvertBand(const BandDescription& frame, uint8_t* source, int32_t firstRow, int32_t rowCount,
                 const uint8_t* alphaSource) {
    if (rowCount <= 0 || source == nullptr) return;
    BandRows(frame).Convert(source, firstRow, rowCount, alphaSource);
}
