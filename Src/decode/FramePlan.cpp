#include "decode/FramePlan.h"

#include "formats/ElementFormat.h"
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

} // namespace

int32_t PlanFrame(const ClipFacts& clip, uint32_t layout, bool suitesComplete, uint32_t diskBufferSize,
                  FramePlan& plan) {
    if (clip.formatResult != RES_OK) return clip.formatResult;
    plan.layout = layout;
    plan.bytesPerPixel = BytesPerPixel(layout);
    if (plan.bytesPerPixel == 0) return RES_BUFFER_FAILED;
    plan.kernel = ChooseRowKernel(FormOf(clip, layout));
    if (plan.kernel == RowKernel::None) return RES_UNSUPPORTED;
    if (!suitesComplete) return RES_BUFFER_FAILED;
    if (clip.format.rows.rowBytes == 0 || clip.format.width <= 0 || clip.format.height <= 0)
        return RES_UNSUPPORTED_IMAGE;
    plan.rowBytes = clip.format.rows.rowBytes;
    plan.imageStart = clip.format.rows.offset;
    if (plan.imageStart + uint64_t{plan.rowBytes} * static_cast<uint64_t>(clip.format.height) > kFourGiB)
        return RES_READ_FAILED;

    plan.pixelBytesOfRow = clip.format.rows.pixelBytes;
    const uint32_t padding = plan.rowBytes - plan.pixelBytesOfRow;
    const bool largePadding = padding >= kLargePadding && padding > plan.pixelBytesOfRow;
    plan.bandRows = largePadding ? 1 : std::max<uint32_t>(1, kBandTargetBytes / plan.rowBytes);
    plan.imageEnd = RowsEnd(clip.format.rows, clip.format.height);
    plan.readUnit = diskBufferSize ? diskBufferSize : kFallbackReadUnit;
    return RES_OK;
}

bool PlanAlphaRows(const ClipFacts& clip, const FramePlan& picture, FramePlan& alpha) {
    if (!clip.format.HasAlphaRows()) return false;
    alpha = picture;
    alpha.rowBytes = clip.format.alphaRows.rowBytes;
    alpha.pixelBytesOfRow = clip.format.alphaRows.pixelBytes;
    alpha.imageStart = clip.format.alphaRows.offset;
    alpha.imageEnd = RowsEnd(clip.format.alphaRows, clip.format.height);
    return true;
}

int32_t FitPlanToFile(FramePlan& plan, int64_t fileSize) {
    if (fileSize < 0 || plan.imageEnd > static_cast<uint64_t>(fileSize)) return RES_READ_FAILED;
    plan.readEnd = (static_cast<uint64_t>(fileSize) + plan.readUnit - 1) / plan.readUnit * plan.readUnit;
    return RES_OK;
}
