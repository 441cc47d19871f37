#include "formats/ElementFormat.h"

#include <algorithm>
#include <limits>

namespace {

std::optional<uint32_t> InRowRange(uint64_t bytes) {
    if (bytes < 1 || bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<uint32_t>(bytes);
}

} // namespace

uint64_t SamplesPerRow(SampleKind kind, int64_t width) {
    if (width <= 0) return 0;
    const PixelForm& form = FormOfKind(kind);
    const uint64_t runs = (static_cast<uint64_t>(width) + form.pixelsPerRun - 1) / form.pixelsPerRun;
    return runs * form.samplesPerRun;
}

std::optional<uint32_t> ElementRowBytes(const ElementFormat& f, int64_t width) {
    const uint64_t n = SamplesPerRow(f.kind, width);
    if (n == 0) return std::nullopt;
    uint64_t words = 0;
    const bool wholeBytes = f.bits == 8 || f.bits == 16 || (f.bits == 12 && f.packing != SamplePacking::Packed);
    if (!f.wordRows && wholeBytes && !f.cineonWords)
        return InRowRange(n * static_cast<uint64_t>(f.bits == 8 ? 1 : 2) + f.rowPadding);
    if (f.cineonWords) {
        // Left-justified in 32-bit words: as many whole samples as fit.
        const uint64_t perWord = 32 / static_cast<uint64_t>(f.bits);
        words = (n + perWord - 1) / perWord;
    } else if (f.bits == 10 && f.packing != SamplePacking::Packed) {
        words = (n + 2) / 3;
    } else {
        const uint64_t bitsPerSample =
            f.bits == 12 && f.packing != SamplePacking::Packed ? 16 : static_cast<uint64_t>(f.bits);
        words = (n * bitsPerSample + 31) / 32;
    }
    return InRowRange(words * 4 + f.rowPadding);
}

std::optional<uint32_t> FirstKernelRowBytes(const ElementFormat& f, int64_t width) {
    if (width <= 0 || width > std::numeric_limits<int32_t>::max() || f.bits <= 0) return std::nullopt;
    const auto w = static_cast<uint64_t>(width);
    const auto bits = static_cast<uint64_t>(f.bits);
    const uint64_t pixels = f.bits == 10 && f.packing == SamplePacking::Packed
                                ? (w * 30 + 7) / 8
                                : (FormOfKind(f.kind).SamplesPerPixel() * bits + 7) / 8 * w;
    return InRowRange(pixels + f.rowPadding);
}

ElementRows RowsOf(const ElementFormat& f, uint32_t rowBytes) {
    return {f.dataOffset, rowBytes, rowBytes - std::min(rowBytes, f.rowPadding)};
}

uint64_t RowsEnd(const ElementRows& rows, int64_t height) {
    return uint64_t{rows.offset} + uint64_t{rows.rowBytes} * static_cast<uint64_t>(height - 1) + rows.pixelBytes;
}

void SettleWordRows(ElementFormat& f, int64_t width, int64_t height, int64_t fileSize) {
    f.wordRows = true;
    if (fileSize < 0 || height <= 0 || f.cineonWords) return;
    const auto aligned = ElementRowBytes(f, width);
    f.wordRows = false;
    const auto gapless = ElementRowBytes(f, width);
    f.wordRows = true;
    if (!aligned || !gapless || *aligned == *gapless) return;
    const auto need = [&](uint32_t rowBytes) { return RowsEnd(RowsOf(f, rowBytes), height); };
    const auto size = static_cast<uint64_t>(fileSize);
    if (size < need(*aligned) && size >= need(*gapless)) f.wordRows = false;
}
