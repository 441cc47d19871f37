#include "decode/BandReader.h"

#include "ZRTFoundation/File.h"
#include "protocol/ResultCodes.h"

#include <algorithm>
#include <cstring>

int32_t ReadBand(const ZRT::File& file, const FramePlan& plan, uint64_t position, uint32_t rows, BandRead& band) {
    const uint64_t unit = plan.readUnit;
    const uint64_t aligned = position / unit * unit;
    const uint64_t delta = position - aligned;
    const uint64_t wanted = delta + uint64_t{plan.rowBytes} * (plan.bandRows - 1) + plan.pixelBytesOfRow;
    uint64_t readSize = (wanted + unit - 1) / unit * unit;
    if (plan.readEnd > aligned) readSize = std::min(readSize, plan.readEnd - aligned);
    const uint64_t needed = delta + uint64_t{plan.rowBytes} * (rows - 1) + plan.pixelBytesOfRow;
    // The rows' bytes are always in the buffer, zero where the file lacks them.
    readSize = std::max(readSize, needed);
    auto buffer = orvcore::utility::RecycledMemory::Create(readSize);
    uint32_t bytesRead = 0;
    if (file.ReadAt(static_cast<int64_t>(aligned), buffer->GetData(), static_cast<uint32_t>(readSize), bytesRead) < 0)
        return RES_READ_FAILED;
    if (bytesRead < readSize)
        std::memset(static_cast<char*>(buffer->GetData()) + bytesRead, 0, readSize - bytesRead);
    band.buffer = std::move(buffer);
    band.offset = static_cast<uint32_t>(delta);
    band.truncated = bytesRead < needed;
    return RES_OK;
}
