/*
 * Works out the byte length of one file row, the figure that row addressing rests on. The magic
 * picks the DPX or the Cineon header layout, that header's sample count, sample size and width
 * give the raw length, and Checked adds the padding and tests the range. The header must already
 * be in machine order, since a swapped magic matches neither branch.
 */
#include "formats/RowGeometry.h"

#include "formats/DPXFileHeader.h"
#include "formats/HeaderImage.h"
#include "formats/HeaderRecognition.h"

#include <limits>

namespace {

// Whole bytes of a pixel of `channels` samples of `bits` each.
int64_t BytesPerPixel(int64_t channels, int64_t bits) {
    // Rounds each pixel up to whole bytes: 3 samples of 10 bits are 30 bits, which become 32, so 4
    // bytes.
    return ((channels * bits + 7) & ~int64_t{7}) / 8;
}

std::optional<uint32_t> Checked(int64_t rowBytes, uint32_t padding) {
    // Padding is added before the range test, so the test covers the sum.
    if (padding != kDPXUndefined) rowBytes += padding;
    if (rowBytes < 1 || rowBytes > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(rowBytes);
}

} // namespace

std::optional<uint32_t> SourceRowBytes(const uint8_t* header2048, int32_t bitDepth, bool packed) {
    const uint32_t magic = HeaderMagic(header2048);
    if (magic == kDPXMagic) {
        const DPXFileHeader h = LoadDPXHeader(header2048);
        const auto width = static_cast<int32_t>(h.pixelsPerLine);
        if (width <= 0) return std::nullopt;
        const DPXImageElement& e = h.element[0];
        int64_t rowBytes;
        if (bitDepth == 10 && packed) {
            // Packed rows round up once per row, not per pixel: 5 pixels are 150 bits, so 19
            // bytes.
            rowBytes = (int64_t{width} * 30 + 7) / 8;
        } else {
            const int64_t samples = DPXSamplesPerPixel(static_cast<int8_t>(e.descriptor));
            rowBytes = BytesPerPixel(samples, static_cast<int8_t>(e.bitSize)) * width;
        }
        return Checked(rowBytes, e.endOfLinePadding);
    }
    if (magic == kCineonMagic) {
        const CineonFileHeader h = LoadCineonHeader(header2048);
        const auto width = static_cast<int32_t>(h.channel[0].pixelsPerLine);
        if (width <= 0) return std::nullopt;
        const int64_t rowBytes =
            BytesPerPixel(static_cast<int8_t>(h.numberOfChannels),
                          static_cast<int8_t>(h.channel[0].bitsPerPixel)) * width;
        return Checked(rowBytes, h.endOfLinePadding);
    }
    return std::nullopt;
}
