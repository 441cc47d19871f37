#include "decode/FramePlan.h"

#include "formats/HeaderImage.h"
#include "formats/ElementFormat.h"
#include "formats/RowGeometry.h"
#include "protocol/PixelFormats.h"
#include "protocol/ResultCodes.h"

#include <algorithm>

namespace {

constexpr uint32_t kBandTargetBytes = 0x200000;
constexpr uint64_t kFourGiB = uint64_t{1} << 32;
constexpr uint64_t kFallbackReadUnit = 4096;
// Padding from which rows are read one by one, their padding skipped: past
// it, reading the padding costs more than the pixels.
constexpr uint32_t kLargePadding = 0x10000;

// End-of-line padding: not pixel data, so a file may lack it after its last row.
uint32_t RowPadding(const uint8_t* header) {
    const uint32_t pad = IsDPXHeader(header) ? LoadDPXHeader(header).element[0].endOfLinePadding
                                             : LoadCineonHeader(header).endOfLinePadding;
    return pad == 0xFFFFFFFFu ? 0 : pad;
}

// The file position of the first pixel byte; the same field in both formats.
uint32_t ImageOffset(const uint8_t* header) { return LoadDPXHeader(header).imageOffset; }

// The pass-through layouts take samples as they are: RGB10 10-bit filled
// codes, BGRA15U 12- and 16-bit ones (never float samples).
bool HoldsSamples(const ClipFacts& clip, uint32_t layout) {
    const bool isFloat = clip.generic && clip.picture.IsFloat();
    if (layout == PIXFMT_RGB10) return clip.bitDepth == 10 && !clip.packed && !isFloat;
    if (layout == PIXFMT_BGRA15U) return (clip.bitDepth == 16 || (clip.generic && clip.bitDepth == 12)) && !isFloat;
    return true;
}

} // namespace

int32_t PlanFrame(const ClipFacts& clip, uint32_t layout, bool suitesComplete, uint32_t diskBufferSize,
                  FramePlan& plan) {
    if (clip.formatResult != RES_OK) return clip.formatResult;
    plan.layout = layout;
    plan.bytesPerPixel = BytesPerPixel(layout);
    if (plan.bytesPerPixel == 0) return RES_BUFFER_FAILED;
    if (!HoldsSamples(clip, layout)) return RES_UNSUPPORTED;
    if (!suitesComplete) return RES_BUFFER_FAILED;
    const auto rowSize = clip.generic ? ElementRowBytes(clip.picture, clip.width)
                                      : SourceRowBytes(clip.header, clip.bitDepth, clip.packed);
    if (!rowSize || clip.width <= 0 || clip.height <= 0) return RES_UNSUPPORTED_IMAGE;
    plan.rowBytes = *rowSize;
    plan.imageStart = clip.generic ? clip.picture.dataOffset : ImageOffset(clip.header);
    if (plan.imageStart + uint64_t{plan.rowBytes} * static_cast<uint64_t>(clip.height) > kFourGiB)
        return RES_READ_FAILED;

    const uint32_t rowPadding = clip.generic ? clip.picture.rowPadding : RowPadding(clip.header);
    plan.pixelBytesOfRow = plan.rowBytes - std::min(plan.rowBytes, rowPadding);
    const uint32_t padding = plan.rowBytes - plan.pixelBytesOfRow;
    const bool largePadding = padding >= kLargePadding && padding > plan.pixelBytesOfRow;
    plan.bandRows = largePadding ? 1 : std::max<uint32_t>(1, kBandTargetBytes / plan.rowBytes);
    plan.imageEnd = plan.imageStart + uint64_t{plan.rowBytes} * static_cast<uint64_t>(clip.height - 1) +
                    plan.pixelBytesOfRow;
    plan.readUnit = diskBufferSize ? diskBufferSize : kFallbackReadUnit;
    return RES_OK;
}

bool PlanAlphaRows(const ClipFacts& clip, const FramePlan& picture, FramePlan& alpha) {
    if (!clip.alphaElement) return false;
    const auto rowSize = ElementRowBytes(*clip.alphaElement, clip.width);
    if (!rowSize) return false;
    alpha = picture;
    alpha.rowBytes = *rowSize;
    alpha.pixelBytesOfRow = alpha.rowBytes - std::min(alpha.rowBytes, clip.alphaElement->rowPadding);
    alpha.imageStart = clip.alphaElement->dataOffset;
    alpha.imageEnd = alpha.imageStart + uint64_t{alpha.rowBytes} * static_cast<uint64_t>(clip.height - 1) +
                     alpha.pixelBytesOfRow;
    return true;
}

int32_t FitPlanToFile(FramePlan& plan, int64_t fileSize) {
    if (fileSize < 0 || plan.imageEnd > static_cast<uint64_t>(fileSize)) return RES_READ_FAILED;
    plan.readEnd = (static_cast<uint64_t>(fileSize) + plan.readUnit - 1) / plan.readUnit * plan.readUnit;
    return RES_OK;
}
