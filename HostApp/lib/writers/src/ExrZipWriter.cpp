#include "ExrZipWriter.h"

#include "ExrClipAttributes.h"
#include "FramePixels.h"

#include <IlmThreadPool.h>
#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <openexr.h>
#include <vector>

namespace hostlib {
namespace {

static_assert(std::endian::native == std::endian::little, "chunks hold little-endian floats as the host has them");

// The lowest libdeflate level that packs filtered chunks no looser than zlib
// at OpenEXR's default level (4), grainy or smooth, in about 60% of its time
// (level 2 is faster still, but half as large again on smooth gradients).
constexpr int kDeflateLevel = 4;

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

libdeflate_compressor* ThreadCompressor() {
    thread_local const std::unique_ptr<libdeflate_compressor, CompressorFree> c(
        libdeflate_alloc_compressor(kDeflateLevel));
    return c.get();
}

// Zip compression's byte filter, so that the deflate stream sees alike bytes
// together: the even bytes of raw, then the odd ones, each the difference
// from the one before it (plus 128, modulo 256).
void ZipFilter(const uint8_t* raw, std::size_t n, uint8_t* scratch, uint8_t* out) {
    const std::size_t half = (n + 1) / 2;
    for (std::size_t i = 0; i < n / 2; ++i) {
        scratch[i] = raw[2 * i];
        scratch[half + i] = raw[2 * i + 1];
    }
    if (n % 2) scratch[half - 1] = raw[n - 1];
    if (n > 0) out[0] = scratch[0];
    for (std::size_t i = 1; i < n; ++i) out[i] = static_cast<uint8_t>(scratch[i] - scratch[i - 1] + 128);
}

// A chunk's lines as the file lays them out before compression: line by
// line, each channel's samples in turn, channels in name order (A, B, G, R).
void FillLines(const Frame& f, int channels, int y0, int lines, std::vector<float>& out) {
    const auto w = static_cast<std::size_t>(f.args.width);
    const auto n = static_cast<std::size_t>(channels);
    out.resize(w * n * static_cast<std::size_t>(lines));
    for (int l = 0; l < lines; ++l) {
        float* line = out.data() + static_cast<std::size_t>(l) * w * n;
        float* a = channels == 4 ? line : nullptr;
        float* b = line + (n - 3) * w;
        float* g = b + w;
        float* r = g + w;
        pixels::ForEachPixel(f, y0 + l, [=](int x, auto rv, auto gv, auto bv, auto av) {
            const auto i = static_cast<std::size_t>(x);
            r[i] = pixels::ToFloat(rv);
            g[i] = pixels::ToFloat(gv);
            b[i] = pixels::ToFloat(bv);
            if (a) a[i] = pixels::ToFloat(av);
        });
    }
}

// What one chunk puts in the file: deflated, or its lines as they are when
// deflating does not make them smaller (as readers expect then).
struct PackedChunk {
    std::vector<uint8_t> bytes;
    bool failed = false;
};

void PackChunk(const Frame& f, int channels, int y0, int lines, PackedChunk& out) {
    thread_local std::vector<float> raw;
    thread_local std::vector<uint8_t> scratch, filtered;
    FillLines(f, channels, y0, lines, raw);
    const std::size_t n = raw.size() * sizeof(float);
    const auto* rawBytes = reinterpret_cast<const uint8_t*>(raw.data());
    scratch.resize(n);
    filtered.resize(n);
    ZipFilter(rawBytes, n, scratch.data(), filtered.data());
    out.bytes.resize(n);
    libdeflate_compressor* c = ThreadCompressor();
    const std::size_t packed = c ? libdeflate_zlib_compress(c, filtered.data(), n, out.bytes.data(), n - 1) : 0;
    if (packed == 0) {
        if (!c) out.failed = true;
        std::memcpy(out.bytes.data(), rawBytes, n);
        return;
    }
    out.bytes.resize(packed);
}

// Zip's chunk: 16 lines.
constexpr int kLinesPerChunk = 16;

struct ChunkJob {
    const Frame& frame;
    int channels;
};

// A batch's hand-over between the caller and the pool's threads, through
// locks of this library's own: the pool's are out of the sanitizers' sight,
// which would see the chunks' bytes change hands unguarded.
class Handoff {
public:
    void Open() {
        const std::lock_guard lock(mutex_);
        done_ = 0;
    }
    void Enter() { const std::lock_guard lock(mutex_); }
    // Notifies under the lock, so the caller cannot be gone past it first.
    void Done() {
        const std::lock_guard lock(mutex_);
        ++done_;
        cv_.notify_one();
    }
    void WaitFor(int count) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return done_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int done_ = 0;
};

class PackTask final : public IlmThread::Task {
public:
    PackTask(IlmThread::TaskGroup* group, Handoff& handoff, const ChunkJob& job, int chunk, PackedChunk& out)
        : Task(group), handoff_(handoff), job_(job), chunk_(chunk), out_(out) {}
    void execute() override {
        handoff_.Enter();
        const int y0 = chunk_ * kLinesPerChunk;
        const int lines = std::min(kLinesPerChunk, job_.frame.args.height - y0);
        try {
            out_.failed = false;
            PackChunk(job_.frame, job_.channels, y0, lines, out_);
        } catch (const std::exception&) {
            out_.failed = true;
        }
        handoff_.Done();
    }

private:
    Handoff& handoff_;
    const ChunkJob& job_;
    int chunk_;
    PackedChunk& out_;
};

// The chunks in batches the pool's threads share, each batch written in
// order once packed, so memory holds a batch rather than the frame.
exr_result_t WriteChunks(exr_context_t ctxt, const ChunkJob& job) {
    const int h = job.frame.args.height;
    const int chunks = (h + kLinesPerChunk - 1) / kLinesPerChunk;
    const int batch = std::max(IlmThread::ThreadPool::globalThreadPool().numThreads(), 0) + 1;
    std::vector<PackedChunk> packed(static_cast<std::size_t>(batch));
    Handoff handoff;
    for (int first = 0; first < chunks; first += batch) {
        const int count = std::min(batch, chunks - first);
        handoff.Open();
        {
            IlmThread::TaskGroup group;  // waits for its tasks as it goes
            for (int i = 0; i < count; ++i)
                IlmThread::ThreadPool::addGlobalTask(new PackTask(&group, handoff, job, first + i, packed[i]));
        }
        handoff.WaitFor(count);
        for (int i = 0; i < count; ++i) {
            const PackedChunk& p = packed[static_cast<std::size_t>(i)];
            if (p.failed) return EXR_ERR_OUT_OF_MEMORY;
            const exr_result_t rv =
                exr_write_scanline_chunk(ctxt, 0, (first + i) * kLinesPerChunk, p.bytes.data(), p.bytes.size());
            if (rv != EXR_ERR_SUCCESS) return rv;
        }
    }
    return EXR_ERR_SUCCESS;
}

exr_result_t AddAttributes(exr_context_t ctxt, const ImageOptions& o) {
    const ExrClipAttributes a = ExrClipAttributesFor(o);
    exr_result_t rv = EXR_ERR_SUCCESS;
    if (a.pixelAspect) rv = exr_set_pixel_aspect_ratio(ctxt, 0, *a.pixelAspect);
    if (rv == EXR_ERR_SUCCESS && a.exactPixelAspect)
        rv = exr_attr_set_float(ctxt, 0, kClipPixelAspectAttribute, *a.exactPixelAspect);
    if (rv == EXR_ERR_SUCCESS && a.timecode) {
        const exr_attr_timecode_t tc{a.timecode->timeAndFlags, a.timecode->userData};
        rv = exr_attr_set_timecode(ctxt, 0, "timeCode", &tc);
    }
    if (rv == EXR_ERR_SUCCESS && a.framesPerSecond) {
        const exr_attr_rational_t r{a.framesPerSecond->num, a.framesPerSecond->denom};
        rv = exr_attr_set_rational(ctxt, 0, "framesPerSecond", &r);
    }
    return rv;
}

exr_result_t DescribeImage(exr_context_t ctxt, const Frame& f, const ImageOptions& o, int channels) {
    int part = 0;
    exr_result_t rv = exr_add_part(ctxt, nullptr, EXR_STORAGE_SCANLINE, &part);
    if (rv == EXR_ERR_SUCCESS)
        rv = exr_initialize_required_attr_simple(ctxt, 0, f.args.width, f.args.height, EXR_COMPRESSION_ZIP);
    const char* names[] = {"A", "B", "G", "R"};
    for (int c = 4 - channels; c < 4 && rv == EXR_ERR_SUCCESS; ++c)
        rv = exr_add_channel(ctxt, 0, names[c], EXR_PIXEL_FLOAT, EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1);
    return rv == EXR_ERR_SUCCESS ? AddAttributes(ctxt, o) : rv;
}

// OpenEXR's writes go to the sink, at the offsets it asks for (it comes back
// for the offset table once the chunks are out).
struct SinkStream {
    FileSink& sink;
    std::string error;
};

int64_t WriteAt(exr_const_context_t, void* userdata, const void* buffer, uint64_t size, uint64_t offset,
                exr_stream_error_func_ptr_t) {
    FileSink& sink = static_cast<SinkStream*>(userdata)->sink;
    if (offset != sink.Position() && !sink.Seek(offset)) return -1;
    if (!sink.Write(buffer, size)) return -1;
    return static_cast<int64_t>(size);
}

void KeepError(exr_const_context_t ctxt, exr_result_t, const char* message) {
    void* userdata = nullptr;
    if (exr_get_user_data(ctxt, &userdata) == EXR_ERR_SUCCESS && userdata) {
        std::string& error = static_cast<SinkStream*>(userdata)->error;
        if (error.empty() && message) error = message;
    }
}

class Context {
public:
    explicit Context(SinkStream& stream) {
        exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
        init.user_data = &stream;
        init.write_fn = WriteAt;
        init.error_handler_fn = KeepError;
        // The name is for messages only: the custom stream does all the writing.
        started_ = exr_start_write(&ctxt_, "image", EXR_WRITE_FILE_DIRECTLY, &init);
    }
    ~Context() {
        if (ctxt_) exr_finish(&ctxt_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    exr_result_t Started() const { return started_; }
    exr_context_t Get() const { return ctxt_; }
    // Writes the offset table.
    exr_result_t Finish() { return exr_finish(&ctxt_); }

private:
    exr_context_t ctxt_ = nullptr;
    exr_result_t started_;
};

} // namespace

bool WriteFloatZipExr(FileSink& sink, const Frame& f, const ImageOptions& o, std::string& error) {
    const int channels = o.alpha ? 4 : 3;
    SinkStream stream{sink, {}};
    Context ctxt(stream);
    exr_result_t rv = ctxt.Started();
    if (rv == EXR_ERR_SUCCESS)
        rv = DescribeImage(ctxt.Get(), f, o, channels);
    if (rv == EXR_ERR_SUCCESS) rv = exr_write_header(ctxt.Get());
    if (rv == EXR_ERR_SUCCESS) rv = WriteChunks(ctxt.Get(), ChunkJob{f, channels});
    if (rv == EXR_ERR_SUCCESS) rv = ctxt.Finish();
    if (rv == EXR_ERR_SUCCESS && sink.Flush()) return true;
    error = sink.Failed()           ? sink.Error()
            : !stream.error.empty() ? stream.error
                                    : exr_get_default_error_message(rv);
    return false;
}

} // namespace hostlib
