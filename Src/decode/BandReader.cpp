#include "decode/BandReader.h"

#include "decode/ConvertBand.h"
#include "ZRTFoundation/File.h"
#include "protocol/ResultCodes.h"

#include <algorithm>
#include <cstring>

namespace {

// Half of a core's L2 on today's machines: the piece a read has just
// written is still there when the kernel reads it, beside its output rows.
constexpr uint32_t kPieceBytes = 256 * 1024;

} // namespace

uint32_t PieceRows(const FramePlan& plan) {
    const uint32_t rows = std::max<uint32_t>(1, kPieceBytes / std::max<uint32_t>(1, plan.rowBytes));
    return std::min(rows, std::max<uint32_t>(1, plan.bandRows));
}

int32_t ReadRows(const ZRT::File& file, const FramePlan& plan, uint64_t position, uint32_t rows, BandRead& band) {
    const uint64_t unit = plan.readUnit;
    const uint64_t aligned = position / unit * unit;
    const uint64_t delta = position - aligned;
    const uint64_t needed = delta + uint64_t{plan.rowBytes} * (rows - 1) + plan.pixelBytesOfRow;
    uint64_t readSize = (needed + unit - 1) / unit * unit;
    if (plan.readEnd > aligned) readSize = std::min(readSize, plan.readEnd - aligned);
    // The rows' bytes are always in the buffer, zero where the file lacks them.
    readSize = std::max(readSize, needed);
    // One unit more than this read, so the band's next pieces (whose first
    // row sits elsewhere in its unit) fit as well; and never less than a
    // whole piece, so the short pieces at the ends of bands take the same
    // recycled buffers as the rest instead of fresh memory of other sizes.
    const uint64_t wholePiece = std::min<uint64_t>(uint64_t{plan.rowBytes} * PieceRows(plan), kPieceBytes);
    if (!band.buffer || band.buffer->GetSize() < readSize)
        band.buffer = orvcore::utility::RecycledMemory::Create(std::max(readSize, wholePiece) + unit);
    char* data = static_cast<char*>(band.buffer->GetData());
    uint32_t bytesRead = 0;
    if (file.ReadAt(static_cast<int64_t>(aligned), data, static_cast<uint32_t>(readSize), bytesRead) < 0)
        return RES_READ_FAILED;
    if (bytesRead < readSize) std::memset(data + bytesRead, 0, readSize - bytesRead);
    band.offset = static_cast<uint32_t>(delta);
    band.truncated = bytesRead < needed;
    return RES_OK;
}

int32_t ReadAndConvertBand(const ZRT::File& file, const FramePlan& plan, const FramePlan* alphaPlan,
                           const BandDescription& frame, uint32_t firstRow, uint32_t rows) {
    const uint32_t pieceRows = PieceRows(plan);
    BandRows convert(frame);
    BandRead piece, alpha;
    for (uint32_t done = 0; done < rows;) {
        const uint32_t n = std::min(pieceRows, rows - done);
        const uint32_t row = firstRow + done;
        const uint64_t position = plan.imageStart + uint64_t{plan.rowBytes} * row;
        if (ReadRows(file, plan, position, n, piece) != RES_OK || piece.truncated) return RES_READ_FAILED;
        const uint8_t* alphaRows = nullptr;
        if (alphaPlan) {
            const uint64_t at = alphaPlan->imageStart + uint64_t{alphaPlan->rowBytes} * row;
            if (ReadRows(file, *alphaPlan, at, n, alpha) != RES_OK || alpha.truncated) return RES_READ_FAILED;
            alphaRows = static_cast<const uint8_t*>(alpha.buffer->GetData()) + alpha.offset;
        }
        convert.Convert(static_cast<uint8_t*>(piece.buffer->GetData()) + piece.offset, static_cast<int32_t>(row),
                        static_cast<int32_t>(n), alphaRows);
        done += n;
    }
    return RES_OK;
}
