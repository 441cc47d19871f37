#include "decode/BandReader.h"

#include "ZRTFoundation/File.h"
#include "protocol/ResultCodes.h"

#include <cstring>

int32_t ReadBand(ZRT::File& file, const FramePlan& plan, uint64_t position, uint32_t rows, BandRead& band) {
    const uint64_t unit = plan.readUnit;
    const uint64_t aligned = position / unit * unit;
    const uint64_t delta = position - aligned;
    if (file.SetFilePointer(static_cast<int64_t>(aligned), 0) < 0) return RES_READ_FAILED;
    const uint64_t readSize = (delta + uint64_t{plan.rowBytes} * plan.bandRows + unit - 1) / unit * unit;
    auto buffer = orvcore::utility::RecycledMemory::Create(readSize);
    uint32_t bytesRead = 0;
    if (file.Read(buffer->GetData(), static_cast<uint32_t>(readSize), bytesRead) < 0) return RES_READ_FAILED;
    if (bytesRead < readSize)
        std::memset(static_cast<char*>(buffer->GetData()) + bytesRead, 0, readSize - bytesRead);
    const uint64_t needed = delta + uint64_t{plan.rowBytes} * (rows - 1) + plan.pixelBytesOfRow;
    band.buffer = std::move(buffer);
    band.offset = static_cast<uint32_t>(delta);
    band.truncated = bytesRead < needed;
    return RES_OK;
}
