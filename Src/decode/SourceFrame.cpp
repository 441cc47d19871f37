// Selector 47: the frame request.
#include "ZRTFoundation/File.h"
#include "decode/FrameTable.h"
#include "decode/PixelFormats.h"
#include "decode/UnpackQueue.h"
#include "formats/HeaderImage.h"
#include "formats/RowGeometry.h"
#include "host/HostRecord.h"
#include "host/HostServices.h"
#include "host/ImporterDPX.h"
#include "host/ModuleGlobals.h"
#include "host/ResultCodes.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "prefs/PassThrough.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBandTargetBytes = 0x200000;
constexpr uint64_t kFourGiB = uint64_t{1} << 32;

using CreateFrameFn = int32_t (*)(void** outFrame, int32_t access, uint32_t layout, int32_t width, int32_t height,
                                  bool useFields, int32_t fieldNumber, int32_t parNumerator, int32_t parDenominator);
using DisposeFrameFn = int32_t (*)(void* frame);
using GetPixelsFn = int32_t (*)(void* frame, int32_t access, char** outPixels);
using GetRowBytesFn = int32_t (*)(void* frame, int32_t* outRowBytes);

struct FrameSuites {
    CreateFrameFn create = nullptr;
    DisposeFrameFn dispose = nullptr;
    GetPixelsFn pixels = nullptr;
    GetRowBytesFn rowBytes = nullptr;
    bool Complete() const { return create && dispose && pixels && rowBytes; }
};

// Disposes the host frame unless the request hands it over.
class FrameGuard {
public:
    FrameGuard(void* frame, DisposeFrameFn dispose) : frame_(frame), dispose_(dispose) {}
    ~FrameGuard() {
        if (frame_) dispose_(frame_);
    }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    void* Release() { return std::exchange(frame_, nullptr); }

private:
    void* frame_;
    DisposeFrameFn dispose_;
};

// End-of-line padding: not pixel data, so a file may lack it after its last row.
uint32_t RowPadding(const uint8_t* header) {
    const uint32_t pad = IsDPXHeader(header) ? LoadDPXHeader(header).element[0].endOfLinePadding
                                             : LoadCineonHeader(header).endOfLinePadding;
    return pad == 0xFFFFFFFFu ? 0 : pad;
}

// The file position of the first pixel byte; the same field in both formats.
uint32_t ImageOffset(const uint8_t* header) { return LoadDPXHeader(header).imageOffset; }

} // namespace

int32_t ImporterDPX::OnGetSourceVideo(ZRT::File* file, void* request) {
    // Checks before any frame exists.
    if (!file || file == reinterpret_cast<ZRT::File*>(~uintptr_t{0})) return RES_READ_FAILED;
    if (lastClipResult != RES_OK) return lastClipResult;
    const void* description = hostrec::Get<const void*>(request, 20);
    const uint32_t layout = description ? hostrec::Get<uint32_t>(description, 8) : 0;
    const int bytesPerPixel = BytesPerPixel(layout);
    if (bytesPerPixel == 0) return RES_BUFFER_FAILED;
    if ((layout == PIXFMT_RGB10 && (bitDepth != 10 || packed)) || (layout == PIXFMT_BGRA15U && bitDepth != 16))
        return RES_UNSUPPORTED;
    const FrameSuites suites{hostsvc::SuiteEntry<CreateFrameFn>(nimbraCreatorSuite, 0),
                             hostsvc::SuiteEntry<DisposeFrameFn>(nimbraSuite, 0),
                             hostsvc::SuiteEntry<GetPixelsFn>(nimbraSuite, 1),
                             hostsvc::SuiteEntry<GetRowBytesFn>(nimbraSuite, 3)};
    if (!suites.Complete()) return RES_BUFFER_FAILED;
    const auto rowSize = SourceRowBytes(header, bitDepth, packed);
    if (!rowSize || width <= 0 || height <= 0) return RES_UNSUPPORTED_IMAGE;
    const uint32_t rowBytes = *rowSize;
    const uint64_t imageStart = ImageOffset(header);
    if (imageStart + uint64_t{rowBytes} * static_cast<uint64_t>(height) > kFourGiB) return RES_READ_FAILED;

    // 1. Settings.
    ImporterDPXPrefsRec prefs;
    if (const void* r = hostrec::Get<const void*>(request, 44)) std::memcpy(&prefs, r, sizeof prefs);
    else prefs = MakeDefaultPrefs(bitDepth);

    // 2. Frame.
    void* frameHandle = nullptr;
    if (suites.create(&frameHandle, 2, layout, width, height, false, 0, 1, 1) != 0 || !frameHandle)
        return RES_BUFFER_FAILED;
    FrameGuard frame(frameHandle, suites.dispose);
    int32_t destRowBytes = 0;
    char* pixels = nullptr;
    suites.rowBytes(frameHandle, &destRowBytes);
    suites.pixels(frameHandle, 2, &pixels);
    if (!pixels || destRowBytes < static_cast<int64_t>(width) * bytesPerPixel) return RES_BUFFER_FAILED;

    // 3. Table: every layout that looks values up gets one, whatever the
    // settings, so no kernel ever meets a null table.
    FrameTable table;
    if (layout == PIXFMT_BGRA8U || layout == PIXFMT_BGRA32F) BuildFrameTable(table, prefs, bitDepth, layout, *executor);
    const float* floatTable = table.FloatData();
    const uint8_t* byteTable = table.ByteData();

    // 5. Band height.
    uint32_t bandRows = std::max<uint32_t>(1, kBandTargetBytes / rowBytes);
    const uint32_t pixelBytesOfRow = rowBytes - std::min(rowBytes, RowPadding(header));
    const uint64_t unit = diskBufferSize ? diskBufferSize : 4096;

    int32_t result = RES_OK;
    auto& requestLock = FrameRequestLock();
    bool locked = false;
    // After the last band (or a failure): no queued band may still point at
    // the table or the frame when this request leaves.
    auto finishBands = [&] {
        if (locked) requestLock.Unlock();
        locked = false;
        UnpackWorker(unpackData);
        unpackData->gate.PassThrough(-1);
    };
    try {
        ResetPostedTasks(*unpackData);
        requestLock.Lock("ImporterDPX::OnGetSourceVideo");
        locked = true;
        sourceRowBytes = static_cast<int32_t>(rowBytes);
        uint64_t offset = imageStart;
        uint32_t rowsLeft = static_cast<uint32_t>(height);
        uint32_t firstRow = 0;
        while (rowsLeft > 0) {
            const uint64_t aligned = offset / unit * unit;
            const uint64_t delta = offset - aligned;
            if (file->SetFilePointer(static_cast<int64_t>(aligned), 0) < 0) {
                result = RES_READ_FAILED;
                break;
            }
            const uint64_t readSize = (delta + uint64_t{rowBytes} * bandRows + unit - 1) / unit * unit;
            auto buffer = orvcore::utility::RecycledMemory::Create(readSize);
            bandRows = std::min(bandRows, rowsLeft);
            uint32_t bytesRead = 0;
            if (file->Read(buffer->GetData(), static_cast<uint32_t>(readSize), bytesRead) < 0) {
                result = RES_READ_FAILED;
                break;
            }
            // A file that ends early: what it lacks reads as zero, never as
            // what the recycled buffer held, and the request fails.
            if (bytesRead < readSize)
                std::memset(static_cast<char*>(buffer->GetData()) + bytesRead, 0, readSize - bytesRead);
            const uint64_t needed = delta + uint64_t{rowBytes} * (bandRows - 1) + pixelBytesOfRow;
            const bool truncated = bytesRead < needed;

            UnpackSlice slice;
            slice.buffer = std::move(buffer);
            slice.bufferOffset = static_cast<uint32_t>(delta);
            slice.destination = pixels;
            slice.destRowBytes = destRowBytes;
            slice.width = width;
            slice.height = height;
            slice.swapBytes = swapBytes;
            slice.sourceRowBytes = static_cast<int32_t>(rowBytes);
            slice.rowCount = static_cast<int32_t>(bandRows);
            slice.firstRow = static_cast<int32_t>(firstRow);
            slice.bitDepth = bitDepth;
            slice.packed = packed;
            slice.methodB = methodB;
            slice.pixelFormat = layout;
            slice.floatTable = floatTable;
            slice.byteTable = byteTable;
            PostSlice(*this, slice);
            // An executor that runs no tasks: convert the band now, while it
            // is still in cache, and let other requests read meanwhile.
            if (executor->GetConcurrency() == 0) {
                locked = false;
                requestLock.Unlock();
                ConvertWaitingBands(unpackData);
                requestLock.Lock("ImporterDPX::OnGetSourceVideo");
                locked = true;
            }

            if (truncated) {
                result = RES_READ_FAILED;
                break;
            }
            offset += uint64_t{rowBytes} * bandRows;
            rowsLeft -= bandRows;
            firstRow += bandRows;
        }
        finishBands();
    } catch (...) {
        finishBands();
        throw;
    }

    if (result != RES_OK) return result;
    hostrec::Put<void*>(hostrec::Get<void*>(request, 36), 0, frame.Release());
    return RES_OK;
}
