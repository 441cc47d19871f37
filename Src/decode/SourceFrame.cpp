#include "decode/SourceFrame.h"

#include "decode/BandReader.h"
#include "decode/FramePlan.h"
#include "decode/FrameTable.h"
#include "decode/UnpackQueue.h"
#include "module/ModuleGlobals.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "protocol/HostRecords.h"
#include "protocol/HostServices.h"
#include "protocol/PixelFormats.h"
#include "protocol/ResultCodes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

struct FrameSuites {
    hostrec::CreateFrameFn create = nullptr;
    hostrec::DisposeFrameFn dispose = nullptr;
    hostrec::GetPixelsFn pixels = nullptr;
    hostrec::GetRowBytesFn rowBytes = nullptr;
    bool Complete() const { return create && dispose && pixels && rowBytes; }
};

// Disposes the host frame unless the request hands it over.
class FrameGuard {
public:
    FrameGuard(void* frame, hostrec::DisposeFrameFn dispose) : frame_(frame), dispose_(dispose) {}
    ~FrameGuard() {
        if (frame_) dispose_(frame_);
    }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    void* Release() { return std::exchange(frame_, nullptr); }

private:
    void* frame_;
    hostrec::DisposeFrameFn dispose_;
};

// Reads the bands of the plan one after the other and queues each for
// conversion. Holds the frame-request lock while it reads; every band is
// converted and the lock released when it returns, also by an exception.
class BandPump {
public:
    BandPump(const FrameSource& source, const FramePlan& plan, const BandDescription& frame)
        : source_(source), plan_(plan), frame_(frame) {}

    int32_t Run(ZRT::File& file) {
        int32_t result = RES_OK;
        try {
            ResetPostedTasks(*source_.unpackData);
            Lock();
            source_.sourceRowBytes = static_cast<int32_t>(plan_.rowBytes);
            result = ReadAll(file);
            Finish();
        } catch (...) {
            Finish();
            throw;
        }
        return result;
    }

private:
    int32_t ReadAll(ZRT::File& file) {
        uint64_t position = plan_.imageStart;
        uint32_t rowsLeft = static_cast<uint32_t>(source_.clip.height);
        uint32_t firstRow = 0;
        while (rowsLeft > 0) {
            const uint32_t rows = std::min(plan_.bandRows, rowsLeft);
            BandRead band;
            if (ReadBand(file, plan_, position, rows, band) != RES_OK) return RES_READ_FAILED;
            PostSlice(source_.unpackData, source_.executor,
                      UnpackSlice{std::move(band.buffer), band.offset, static_cast<int32_t>(rows),
                                  static_cast<int32_t>(firstRow), &frame_});
            // An executor that runs no tasks: convert the band now, while it
            // is still in cache, and let other requests read meanwhile.
            if (source_.executor.GetConcurrency() == 0) {
                Unlock();
                ConvertWaitingBands(source_.unpackData);
                Lock();
            }
            if (band.truncated) return RES_READ_FAILED;
            position += uint64_t{plan_.rowBytes} * rows;
            rowsLeft -= rows;
            firstRow += rows;
        }
        return RES_OK;
    }

    void Lock() {
        FrameRequestLock().Lock("ImporterDPX::OnGetSourceVideo");
        locked_ = true;
    }
    void Unlock() {
        locked_ = false;
        FrameRequestLock().Unlock();
    }

    // After the last band (or a failure): no queued band may still point at
    // the table or the frame when the request leaves.
    void Finish() {
        if (locked_) Unlock();
        UnpackWorker(source_.unpackData);
        source_.unpackData->gate.PassThrough(-1);
    }

    const FrameSource& source_;
    const FramePlan& plan_;
    const BandDescription& frame_;
    bool locked_ = false;
};

} // namespace

int32_t GetSourceFrame(const FrameSource& source, ZRT::File* file, void* request) {
    // Checks before any frame exists.
    if (!file || file == reinterpret_cast<ZRT::File*>(~uintptr_t{0})) return RES_READ_FAILED;
    const ClipFacts& clip = source.clip;
    const void* description = hostrec::Get(request, hostrec::sourceframe::frameDescription);
    const uint32_t layout = description ? hostrec::Get(description, hostrec::framedesc::layout) : 0;
    const FrameSuites suites{hostsvc::SuiteEntry(source.creatorSuite, hostrec::creatorsuite::createFrame),
                             hostsvc::SuiteEntry(source.frameSuite, hostrec::framesuite::disposeFrame),
                             hostsvc::SuiteEntry(source.frameSuite, hostrec::framesuite::getPixels),
                             hostsvc::SuiteEntry(source.frameSuite, hostrec::framesuite::getRowBytes)};
    FramePlan plan;
    if (const int32_t r = PlanFrame(clip, layout, suites.Complete(), source.diskBufferSize, plan); r != RES_OK)
        return r;

    // Settings.
    ImporterDPXPrefsRec prefs;
    if (const void* r = hostrec::Get(request, hostrec::sourceframe::prefs)) std::memcpy(&prefs, r, sizeof prefs);
    else prefs = MakeDefaultPrefs(clip.bitDepth);

    // Frame.
    void* frameHandle = nullptr;
    if (suites.create(&frameHandle, 2, layout, clip.width, clip.height, false, 0, 1, 1) != 0 || !frameHandle)
        return RES_BUFFER_FAILED;
    FrameGuard frame(frameHandle, suites.dispose);
    int32_t destRowBytes = 0;
    char* pixels = nullptr;
    suites.rowBytes(frameHandle, &destRowBytes);
    suites.pixels(frameHandle, 2, &pixels);
    if (!pixels || destRowBytes < static_cast<int64_t>(clip.width) * plan.bytesPerPixel) return RES_BUFFER_FAILED;

    // Table: every layout that looks values up gets one, whatever the
    // settings, so no kernel ever meets a null table.
    FrameTable table;
    if (layout == PIXFMT_BGRA8U || layout == PIXFMT_BGRA32F)
        BuildFrameTable(table, prefs, clip.bitDepth, layout, source.executor);

    const BandDescription bands{pixels,
                                destRowBytes,
                                clip.width,
                                clip.height,
                                clip.swapBytes,
                                static_cast<int32_t>(plan.rowBytes),
                                clip.bitDepth,
                                clip.packed,
                                clip.methodB,
                                layout,
                                table.FloatData(),
                                table.ByteData()};
    const int32_t result = BandPump(source, plan, bands).Run(*file);
    if (result != RES_OK) return result;
    void* handedOver = frame.Release();
    std::memcpy(hostrec::Get(request, hostrec::sourceframe::frameOut), &handedOver, sizeof handedOver);
    return RES_OK;
}
