#include "decode/SourceFrame.h"

#include "decode/FramePlan.h"
#include "decode/FrameTable.h"
#include "decode/PixelFormatChoice.h"
#include "decode/UnpackQueue.h"
#include "module/ModuleGlobals.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "prefs/PassThrough.h"
#include "protocol/HostRecords.h"
#include "protocol/HostServices.h"
#include "protocol/PixelFormats.h"
#include "protocol/ResultCodes.h"
#include "ZRTFoundation/File.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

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

// Bands of about 1 MiB, smaller where a frame would give fewer than two for
// each thread that converts: every core gets work, and a band's rows reach
// the kernel in a few cache-sized reads. Rows read one by one stay so.
uint32_t BandRows(const FramePlan& plan, uint32_t height, int threads) {
    constexpr uint64_t kLargest = 1u << 20;
    if (plan.bandRows <= 1) return plan.bandRows;
    const uint64_t imageBytes = uint64_t{plan.rowBytes} * height;
    const uint64_t bandBytes = std::min(kLargest, imageBytes / (2 * static_cast<uint64_t>(std::max(1, threads))));
    return static_cast<uint32_t>(std::clamp<uint64_t>(bandBytes / plan.rowBytes, 1, height));
}

// The executor tasks a request posts besides converting on its own thread:
// one for each 128 Ki pixels past the first, up to the executor's
// concurrency (pixels, as both the conversion and the frame's writes go by
// them). A worker woken for less costs the request more in its wake-up,
// and in the band it holds the request's end back with, than it converts.
int Workers(int32_t width, int32_t height, int concurrency) {
    constexpr uint64_t kWorkerPixels = 128 * 1024;
    const uint64_t pixels = uint64_t(std::max(0, width)) * uint64_t(std::max(0, height));
    return static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(std::max(0, concurrency)), pixels / kWorkerPixels));
}

struct RowSpan {
    uint32_t first = 0;
    uint32_t rows = 0;
};

// The frame's bands from the top: full bands while many remain, then ever
// shorter ones down to a quarter band, so the last bands taken, which the
// request waits for with every other worker idle, are short. A small frame,
// a couple of bands a thread, otherwise ends on a whole band.
std::vector<RowSpan> Bands(uint32_t height, uint32_t bandRows, int threads) {
    const uint32_t smallest = std::max<uint32_t>(1, bandRows / 4);
    const uint32_t share = 2 * static_cast<uint32_t>(std::max(1, threads));
    std::vector<RowSpan> bands;
    for (uint32_t row = 0; row < height;) {
        const uint32_t remaining = height - row;
        const uint32_t rows = std::min(remaining, std::clamp(remaining / share, smallest, std::max(1u, bandRows)));
        bands.push_back({row, rows});
        row += rows;
    }
    return bands;
}

// Posts every band of the plan, each to be read by the worker that converts
// it, then converts alongside the workers. The reads are positional, so
// nothing but the instance's row size is set under the frame-request lock.
// Every band is done with, and the lock released, when Run returns, also by
// an exception.
class BandPump {
public:
    BandPump(const FrameSource& source, const FramePlan& plan, const FramePlan* alphaPlan,
             const BandDescription& frame, const ZRT::File& file, int workers)
        : source_(source), plan_(plan), frame_(frame), bands_{file, plan}, workers_(workers) {
        bands_.alphaPlan = alphaPlan;
    }

    int32_t Run() {
        try {
            ResetPostedTasks(*source_.unpackData);
            Lock();
            source_.sourceRowBytes = static_cast<int32_t>(plan_.rowBytes);
            Unlock();
            PostAll();
            Finish();
        } catch (...) {
            Finish();
            throw;
        }
        if (bands_.error) std::rethrow_exception(bands_.error);
        return bands_.result.load();
    }

private:
    // Last band first: the queue hands out its newest band first, so the
    // file is read front to back.
    void PostAll() {
        const std::vector<RowSpan> bands =
            Bands(static_cast<uint32_t>(source_.clip.format.height), plan_.bandRows, workers_ + 1);
        for (auto band = bands.rbegin(); band != bands.rend(); ++band) {
            UnpackSlice slice;
            slice.rowCount = static_cast<int32_t>(band->rows);
            slice.firstRow = static_cast<int32_t>(band->first);
            slice.frame = &frame_;
            slice.source = &bands_;
            PostSlice(source_.unpackData, source_.executor, slice, workers_);
        }
    }

    void Lock() {
        FrameRequestLock().Lock("ImporterDPX::OnGetSourceVideo");
        locked_ = true;
    }
    void Unlock() {
        locked_ = false;
        FrameRequestLock().Unlock();
    }

    // The requesting thread converts too; no queued band may still point at
    // the table, the frame or the file when the request leaves.
    void Finish() {
        if (locked_) Unlock();
        UnpackWorker(source_.unpackData);
        source_.unpackData->gate.PassThrough(-1);
    }

    const FrameSource& source_;
    const FramePlan& plan_;
    const BandDescription& frame_;
    BandSource bands_;
    const int workers_;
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
    // Nothing is made for pixel data the file does not hold.
    if (const int32_t r = FitPlanToFile(plan, file->Size()); r != RES_OK) return r;
    // Before the alpha element's plan, which reads the same rows.
    const uint32_t height = static_cast<uint32_t>(clip.format.height);
    const int workers = Workers(clip.format.width, clip.format.height, source.executor.GetConcurrency());
    plan.bandRows = BandRows(plan, height, workers + 1);
    FramePlan alphaPlan;
    const bool alphaRows = PlanAlphaRows(clip, plan, alphaPlan);
    if (alphaRows)
        if (const int32_t r = FitPlanToFile(alphaPlan, file->Size()); r != RES_OK) return r;

    // Settings.
    ImporterDPXPrefsRec prefs;
    if (const void* r = hostrec::Get(request, hostrec::sourceframe::prefs)) std::memcpy(&prefs, r, sizeof prefs);
    else prefs = MakeDefaultPrefs(clip.format.BitDepth());

    // Frame.
    void* frameHandle = nullptr;
    if (suites.create(&frameHandle, hostrec::creatorsuite::kFrameAccess, layout, clip.format.width, clip.format.height, false, 0, 1, 1) != 0 || !frameHandle)
        return RES_BUFFER_FAILED;
    FrameGuard frame(frameHandle, suites.dispose);
    int32_t destRowBytes = 0;
    char* pixels = nullptr;
    suites.rowBytes(frameHandle, &destRowBytes);
    suites.pixels(frameHandle, hostrec::creatorsuite::kFrameAccess, &pixels);
    if (!pixels || destRowBytes < static_cast<int64_t>(clip.format.width) * plan.bytesPerPixel) return RES_BUFFER_FAILED;

    // Table: every layout that looks values up gets one, whatever the
    // settings, so no kernel ever meets a null table.
    std::shared_ptr<const FrameTable> table;
    if (layout == PIXFMT_BGRA8U || layout == PIXFMT_BGRA32F) {
        const bool exactCodes = layout == PIXFMT_BGRA32F && PassThroughFloatIsExact(clip) &&
                                IsPassThrough(prefs, clip.format.BitDepth(), clip.format.Packed());
        const int32_t bitDepth = clip.format.BitDepth();
        table = ProcessFrameTables().Get(exactCodes ? MakeDefaultPrefs(bitDepth) : prefs, bitDepth, layout,
                                         source.executor);
    }

    BandDescription bands{pixels,
                                destRowBytes,
                                clip.format.width,
                                clip.format.height,
                                clip.swapBytes,
                                static_cast<int32_t>(plan.rowBytes),
                                clip.format.BitDepth(),
                                clip.format.Packed(),
                                clip.format.MethodB(),
                                layout,
                                table ? table->FloatData() : nullptr,
                                table ? table->ByteData() : nullptr,
                                table ? table->lanes.get() : nullptr};
    bands.kernel = plan.kernel;
    bands.picture = &clip.format.picture;
    bands.passThrough = IsPassThrough(prefs, clip.format.BitDepth(), clip.format.Packed());
    if (alphaRows) {
        bands.alphaElement = &*clip.format.alphaElement;
        bands.alphaRowBytes = static_cast<int32_t>(alphaPlan.rowBytes);
    }
    const int32_t result = BandPump(source, plan, alphaRows ? &alphaPlan : nullptr, bands, *file, workers).Run();
    if (result != RES_OK) return result;
    void* handedOver = frame.Release();
    std::memcpy(hostrec::Get(request, hostrec::sourceframe::frameOut), &handedOver, sizeof handedOver);
    return RES_OK;
}
