/*
 * Works out how many bytes an element's rows take and where the last one ends. RowBytes turns the
 * row's sample count into whole bytes or 32-bit words, as wordRows says; WordRows sizes the rows
 * both ways and holds each end from RowsEnd against the file's size.
 */
#include "hostlib/importer/ElementRows.h"

#include "formats/PixelForms.h"

#include <limits>

namespace hostlib::importer {
namespace {

// None for a descriptor the importer does not decode.
uint64_t SamplesPerRow(int descriptor, uint64_t width) {
    const PixelForm* f = DecodedPixelForm(descriptor);
    if (!f) return 0;
    // Rounds up to whole runs: at 2 pixels and 4 samples a run, 5 pixels take 3 runs, so 12
    // samples.
    return (width + f->pixelsPerRun - 1) / f->pixelsPerRun * f->samplesPerRun;
}

} // namespace

bool Packed(const ElementLayout& e) { return e.packing == 0 && (e.bits == 10 || e.bits == 12); }

bool WholeByteSamples(const ElementLayout& e) {
    return !e.cineonWords && (e.bits == 8 || e.bits == 16 || (e.bits == 12 && !Packed(e)));
}

std::optional<uint64_t> RowBytes(const ElementLayout& e, uint64_t width) {
    if (e.bits <= 0) return std::nullopt;
    const uint64_t n = SamplesPerRow(e.descriptor, width);
    if (n == 0 || n > (uint64_t{1} << 40)) return std::nullopt;
    uint64_t bytes;
    if (!e.wordRows && WholeByteSamples(e)) {
        bytes = n * (e.bits == 8 ? 1 : 2) + e.padding;
    } else {
        uint64_t words;
        // For 300 samples, filled 10-bit takes 100 words, packed 10-bit (3000 + 31) / 32 = 94, and
        // filled 12-bit, counted as 16 bits each, 150.
        if (e.cineonWords) words = (n + 32 / e.bits - 1) / (32 / e.bits);
        else if (e.bits == 10 && !Packed(e)) words = (n + 2) / 3;
        else words = (n * (e.bits == 12 && !Packed(e) ? 16 : static_cast<uint64_t>(e.bits)) + 31) / 32;
        bytes = words * 4 + e.padding;
    }
    // The importer sizes rows in 31 bits.
    if (bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return bytes;
}

// rowBytes must include e's padding, as RowBytes returns it, or the subtraction below can wrap.
uint64_t RowsEnd(const ElementLayout& e, uint64_t rowBytes, uint64_t height) {
    if (height == 0) return e.dataOffset;
    uint64_t end = 0;  // a header no file can hold needs more than any file has
    if (__builtin_mul_overflow(rowBytes, height - 1, &end) ||
        __builtin_add_overflow(end, e.dataOffset + (rowBytes - e.padding), &end))
        return std::numeric_limits<uint64_t>::max();
    return end;
}

bool WordRows(const ElementLayout& e, uint64_t width, uint64_t height, uint64_t fileSize) {
    if (!WholeByteSamples(e) || height == 0) return true;
    ElementLayout gapless = e;
    gapless.wordRows = false;
    const auto aligned = RowBytes(e, width), tight = RowBytes(gapless, width);
    if (!aligned || !tight || *aligned == *tight) return true;
    // For 8-bit RGB, 3 by 2 pixels at offset 2048 without padding, rows are 12 or 9 bytes and end
    // at 2072 or 2066. Only a file of 2066 to 2071 bytes is taken as gapless.
    return !(fileSize < RowsEnd(e, *aligned, height) && fileSize >= RowsEnd(e, *tight, height));
}

} // namespace hostlib::importer
