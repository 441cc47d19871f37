// Transfer tables, row kernels and band conversion on 4K frames, with a
// plain scalar read-and-convert loop as the yardstick.
#include "BenchCommandLine.h"
#include "ReferenceKernels.h"
#include "decode/ConvertBand.h"
#include "decode/RowKernels.h"
#include "formats/ElementFormat.h"
#include "logconv/TransferTables.h"
#include "protocol/PixelFormats.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kWidth = 4096;
constexpr int32_t kHeight = 2160;
constexpr int32_t kBandTarget = 2 * 1024 * 1024;

// A fixed set of threads that run one job together and wait for each other,
// so a frame's bands can be shared out without paying for thread starts.
class Crew {
public:
    explicit Crew(int size) : start_(size), done_(size) {
        for (int i = 1; i < size; ++i)
            threads_.emplace_back([this, i, size] {
                for (;;) {
                    start_.arrive_and_wait();
                    if (stop_)
                        return;
                    job_(i, size);
                    done_.arrive_and_wait();
                }
            });
        size_ = size;
    }
    ~Crew() {
        stop_ = true;
        start_.arrive_and_wait();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    void Run(const std::function<void(int, int)>& job) {
        job_ = job;
        start_.arrive_and_wait();
        job_(0, size_);
        done_.arrive_and_wait();
    }

private:
    std::barrier<> start_;
    std::barrier<> done_;
    std::function<void(int, int)> job_;
    std::atomic<bool> stop_{false};
    int size_ = 1;
    std::vector<std::jthread> threads_;
};

// ---- tables ---------------------------------------------------------------

// Standard preset, scaled onto 16-bit codes.
void BM_FloatTable16Log(benchmark::State& state) {
    std::vector<float> t(65536);
    for (auto _ : state) {
        reference::BuildFloatTransferTable(t.data(), 65536, 6080, 0.0f, 43840, 1.0f, 65535, 1.7f, 1280, true);
        benchmark::DoNotOptimize(t.data());
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_FloatTable16Log)->Unit(benchmark::kMicrosecond);

void BM_FloatTable16Linear(benchmark::State& state) {
    std::vector<float> t(65536);
    for (auto _ : state) {
        reference::BuildFloatTransferTable(t.data(), 65536, 0, 0.0f, 65535, 1.0f, 65535, 1.7f, 0, false);
        benchmark::DoNotOptimize(t.data());
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_FloatTable16Linear)->Unit(benchmark::kMicrosecond);

// Over Range on 16-bit codes: two powf for almost every entry, the dearest
// table there is; built whole, then in pieces shared over range(0) threads.
constexpr int32_t kOverLo = 6080, kOverHi = 43840;

void BM_FloatTable16OverRange(benchmark::State& state) {
    std::vector<float> t(65536);
    for (auto _ : state) {
        reference::BuildFloatTransferTable(t.data(), 65536, kOverLo, 0.0f, kOverHi, 1.0f, 65535, 1.7f, 0, true);
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_FloatTable16OverRange)->Unit(benchmark::kMicrosecond);

void BM_FloatTable16OverRangeShared(benchmark::State& state) {
    std::vector<float> t(65536);
    Crew crew(int(state.range(0)));
    auto job = [&](int index, int count) {
        const uint32_t piece = (65536 + count - 1) / count;
        BuildFloatTransferTable(t.data(), 65536, index * piece, (index + 1) * piece, kOverLo, 0.0f, kOverHi, 1.0f,
                                65535, 1.7f, 0, true);
    };
    for (auto _ : state) {
        crew.Run(job);
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_FloatTable16OverRangeShared)->Unit(benchmark::kMicrosecond)->UseRealTime()->ArgName("threads")->Arg(4)->Arg(8);

void BM_ByteTable10Standard(benchmark::State& state) {
    std::vector<uint8_t> t(1024);
    for (auto _ : state) {
        reference::BuildByteTransferTable(t.data(), 1024, 95, 0.0f, 685, 255.0f, 1023, 1.7f, 20, true);
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_ByteTable10Standard)->Unit(benchmark::kMicrosecond);

// ---- frames ---------------------------------------------------------------

struct Encoding {
    int32_t bitDepth;
    bool packed;
    bool methodB = false;
    int32_t RowBytes() const {
        if (bitDepth == 16)
            return kWidth * 6;
        return packed ? (kWidth * 30 + 7) / 8 : kWidth * 4;
    }
};

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint32_t r = rng();
        std::memcpy(&v[i], &r, 4);
    }
    return v;
}

struct Tables {
    std::vector<uint8_t> byte10, byte16;
    std::vector<float> float10, float16;
    Tables() : byte10(1024), byte16(65536), float10(1024), float16(65536) {
        reference::BuildByteTransferTable(byte10.data(), 1024, 95, 0.0f, 685, 255.0f, 1023, 1.7f, 20, true);
        reference::BuildFloatTransferTable(float10.data(), 1024, 95, 0.0f, 685, 1.0f, 1023, 1.7f, 20, true);
        reference::BuildByteTransferTable(byte16.data(), 65536, 6080, 0.0f, 43840, 255.0f, 65535, 1.7f, 1280, true);
        reference::BuildFloatTransferTable(float16.data(), 65536, 6080, 0.0f, 43840, 1.0f, 65535, 1.7f, 1280, true);
    }
};

const Tables& SharedTables() {
    static const Tables t;
    return t;
}

// One 4K frame converted band by band, the bands shared out over range(0)
// threads.
void RunFrame(benchmark::State& state, Encoding enc, bool swap, uint32_t layout) {
    const int32_t rowBytes = enc.RowBytes();
    const int32_t destRowBytes = kWidth * BytesPerPixel(layout);
    std::vector<uint8_t> source = RandomBytes(size_t(rowBytes) * kHeight, 1);
    std::vector<uint8_t> frame(size_t(destRowBytes) * kHeight, 0);
    const Tables& t = SharedTables();
    const bool deep = enc.bitDepth == 16;
    const int32_t bandRows = std::max(1, kBandTarget / rowBytes);
    const int32_t bandCount = (kHeight + bandRows - 1) / bandRows;
    BandDescription bands{reinterpret_cast<char*>(frame.data()),
                                destRowBytes,
                                kWidth,
                                kHeight,
                                swap,
                                rowBytes,
                                enc.bitDepth,
                                enc.packed,
                                enc.methodB,
                                layout,
                                deep ? t.float16.data() : t.float10.data(),
                                deep ? t.byte16.data() : t.byte10.data()};
    RowForm form;
    form.layout = layout, form.bitDepth = enc.bitDepth, form.packed = enc.packed;
    bands.kernel = ChooseRowKernel(form);
    auto job = [&](int index, int count) {
        for (int32_t b = index; b < bandCount; b += count) {
            const int32_t first = b * bandRows;
            const int32_t rows = std::min(bandRows, kHeight - first);
            ConvertBand(bands, source.data() + size_t(first) * rowBytes, first, rows);
        }
    };
    Crew crew(int(state.range(0)));
    for (auto _ : state) {
        crew.Run(job);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(rowBytes) * kHeight);
}

#define FRAME_BENCH_ENC(name, encoding, swap, layout)                                                           \
    void BM_##name(benchmark::State& state) { RunFrame(state, encoding, swap, layout); }                        \
    BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("threads")->Arg(1)->Arg(4)->Arg(8);
#define FRAME_BENCH(name, depth, packed, swap, layout) FRAME_BENCH_ENC(name, (Encoding{depth, packed}), swap, layout)

FRAME_BENCH(Filled10BigTo8u, 10, false, true, PIXFMT_BGRA8U)
FRAME_BENCH(Filled10LittleTo8u, 10, false, false, PIXFMT_BGRA8U)
FRAME_BENCH(Filled10BigTo32f, 10, false, true, PIXFMT_BGRA32F)
FRAME_BENCH(Packed10BigTo8u, 10, true, true, PIXFMT_BGRA8U)
FRAME_BENCH(Packed10BigTo32f, 10, true, true, PIXFMT_BGRA32F)
FRAME_BENCH(U16BigTo8u, 16, false, true, PIXFMT_BGRA8U)
FRAME_BENCH(U16LittleTo32f, 16, false, false, PIXFMT_BGRA32F)
FRAME_BENCH(U16BigTo15u, 16, false, true, PIXFMT_BGRA15U)
FRAME_BENCH(Filled10BigToRgb10, 10, false, true, PIXFMT_RGB10)
// Method B (DPX packing 2): should cost what method A does.
FRAME_BENCH_ENC(FilledB10BigTo8u, (Encoding{10, false, true}), true, PIXFMT_BGRA8U)
FRAME_BENCH_ENC(FilledB10BigTo32f, (Encoding{10, false, true}), true, PIXFMT_BGRA32F)
FRAME_BENCH_ENC(FilledB10BigToRgb10, (Encoding{10, false, true}), true, PIXFMT_RGB10)

// The generic rows, against the first kernels above: one 4K frame of each
// form, a table of its depth.
// reference: through the generic rows whatever kernel the form has;
// alphaRows: an alpha element of the picture's depth read beside it.
void RunGenericFrame(benchmark::State& state, SampleKind kind, int bits, SamplePacking packing, uint32_t layout,
                     bool reference = false, bool alphaRows = false) {
    ElementFormat format;
    format.kind = kind;
    format.bits = bits;
    format.packing = packing;
    ElementFormat alphaFormat = format;
    alphaFormat.kind = SampleKind::Alpha;
    const int32_t alphaRowBytes = int32_t(*ElementRowBytes(alphaFormat, kWidth));
    std::vector<uint8_t> alpha = alphaRows ? RandomBytes(size_t(alphaRowBytes) * kHeight, 2) : std::vector<uint8_t>{};
    const int32_t rowBytes = int32_t(*ElementRowBytes(format, kWidth));
    const int32_t destRowBytes = kWidth * BytesPerPixel(layout);
    std::vector<uint8_t> source = RandomBytes(size_t(rowBytes) * kHeight, 1);
    std::vector<uint8_t> frame(size_t(destRowBytes) * kHeight, 0);
    const int depth = bits == 32 ? 16 : bits;
    const uint32_t entries = 1u << depth, maxCode = entries - 1;
    std::vector<uint8_t> bytes(entries);
    std::vector<float> floats(entries);
    const int32_t lo = int32_t(95 * maxCode / 1023), hi = int32_t(685 * maxCode / 1023);
    reference::BuildByteTransferTable(bytes.data(), entries, lo, 0.0f, hi, 255.0f, maxCode, 1.7f, 20, true);
    reference::BuildFloatTransferTable(floats.data(), entries, lo, 0.0f, hi, 1.0f, maxCode, 1.7f, 20, true);
    BandDescription bands;
    bands.destination = reinterpret_cast<char*>(frame.data());
    bands.destRowBytes = destRowBytes;
    bands.width = kWidth;
    bands.height = kHeight;
    bands.swapBytes = true;
    bands.sourceRowBytes = rowBytes;
    bands.bitDepth = depth;
    bands.pixelFormat = layout;
    bands.floatTable = floats.data();
    bands.byteTable = bytes.data();
    RowForm form;
    form.layout = layout, form.bitDepth = depth, form.generic = true, form.picture = format;
    form.alphaElement = alphaRows;
    bands.kernel = reference ? RowKernel::Generic : ChooseRowKernel(form);
    bands.picture = &format;
    if (alphaRows) bands.alphaElement = &alphaFormat, bands.alphaRowBytes = alphaRowBytes;
    const int32_t bandRows = std::max(1, kBandTarget / rowBytes);
    const int32_t bandCount = (kHeight + bandRows - 1) / bandRows;
    auto job = [&](int index, int count) {
        for (int32_t b = index; b < bandCount; b += count) {
            const int32_t first = b * bandRows;
            ConvertBand(bands, source.data() + size_t(first) * rowBytes, first, std::min(bandRows, kHeight - first),
                        alphaRows ? alpha.data() + size_t(first) * alphaRowBytes : nullptr);
        }
    };
    Crew crew(int(state.range(0)));
    for (auto _ : state) {
        crew.Run(job);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(rowBytes) * kHeight);
}

#define GENERIC_BENCH(name, kind, bits, packing, layout)                                                        \
    void BM_Generic##name(benchmark::State& state) {                                                           \
        RunGenericFrame(state, SampleKind::kind, bits, SamplePacking::packing, layout);                        \
    }                                                                                                          \
    BENCHMARK(BM_Generic##name)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("threads")->Arg(1)->Arg(4);

GENERIC_BENCH(Rgb8To8u, RGB, 8, FilledA, PIXFMT_BGRA8U)
GENERIC_BENCH(Rgb12PackedTo8u, RGB, 12, Packed, PIXFMT_BGRA8U)
GENERIC_BENCH(Rgb12PackedTo32f, RGB, 12, Packed, PIXFMT_BGRA32F)
GENERIC_BENCH(Rgb12FilledTo8u, RGB, 12, FilledA, PIXFMT_BGRA8U)
GENERIC_BENCH(Rgb12FilledTo15u, RGB, 12, FilledA, PIXFMT_BGRA15U)
GENERIC_BENCH(Rgba16To8u, RGBA, 16, FilledA, PIXFMT_BGRA8U)
GENERIC_BENCH(Rgba16To32f, RGBA, 16, FilledA, PIXFMT_BGRA32F)
GENERIC_BENCH(Luma10To8u, Luma, 10, FilledA, PIXFMT_BGRA8U)
GENERIC_BENCH(CbYCrY10To8u, CbYCrY, 10, FilledA, PIXFMT_BGRA8U)
GENERIC_BENCH(RgbFloatTo32f, RGB, 32, FilledA, PIXFMT_BGRA32F)

// Each form kernel beside the generic rows it matches, in one binary.
#define FORM_BENCH(name, kind, bits, packing, layout)                                                           \
    void BM_Form##name(benchmark::State& state) {                                                              \
        RunGenericFrame(state, SampleKind::kind, bits, SamplePacking::packing, layout, state.range(1) != 0);   \
    }                                                                                                          \
    BENCHMARK(BM_Form##name)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgNames({"threads", "reference"}) \
        ->Args({4, 0})->Args({4, 1});

FORM_BENCH(Rgb8To8u, RGB, 8, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(Rgb12PackedTo8u, RGB, 12, Packed, PIXFMT_BGRA8U)
FORM_BENCH(Rgb12FilledTo8u, RGB, 12, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(Rgb12FilledTo32f, RGB, 12, FilledA, PIXFMT_BGRA32F)
FORM_BENCH(Rgb12PackedTo32f, RGB, 12, Packed, PIXFMT_BGRA32F)
FORM_BENCH(Abgr8To8u, ABGR, 8, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(Alpha16To8u, Alpha, 16, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(CbYCrA10To8u, CbYCrA, 10, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(CbYACrYA10To32f, CbYACrYA, 10, FilledA, PIXFMT_BGRA32F)
FORM_BENCH(Rgba16To8u, RGBA, 16, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(Rgba16To32f, RGBA, 16, FilledA, PIXFMT_BGRA32F)
FORM_BENCH(Luma8To8u, Luma, 8, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(Luma10To8u, Luma, 10, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(Luma10To32f, Luma, 10, FilledA, PIXFMT_BGRA32F)
FORM_BENCH(Luma10PackedTo8u, Luma, 10, Packed, PIXFMT_BGRA8U)
FORM_BENCH(Luma16To8u, Luma, 16, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(CbYCr8To8u, CbYCr, 8, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(CbYCr10To8u, CbYCr, 10, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(CbYCrY8To8u, CbYCrY, 8, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(CbYCrY10To8u, CbYCrY, 10, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(CbYCrY10To32f, CbYCrY, 10, FilledA, PIXFMT_BGRA32F)
FORM_BENCH(RgbFloatTo8u, RGB, 32, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(RgbFloatTo32f, RGB, 32, FilledA, PIXFMT_BGRA32F)

FORM_BENCH(RgbaFloatTo8u, RGBA, 32, FilledA, PIXFMT_BGRA8U)
FORM_BENCH(RgbaFloatTo32f, RGBA, 32, FilledA, PIXFMT_BGRA32F)

// A picture with an alpha element's rows beside it.
#define ALPHA_ROWS_BENCH(name, kind, bits, layout)                                                              \
    void BM_AlphaRows##name(benchmark::State& state) {                                                         \
        RunGenericFrame(state, SampleKind::kind, bits, SamplePacking::FilledA, layout, state.range(1) != 0, true); \
    }                                                                                                          \
    BENCHMARK(BM_AlphaRows##name)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgNames({"threads", "reference"}) \
        ->Args({4, 0})->Args({4, 1});

ALPHA_ROWS_BENCH(Rgb10To8u, RGB, 10, PIXFMT_BGRA8U)
ALPHA_ROWS_BENCH(Rgb16To32f, RGB, 16, PIXFMT_BGRA32F)
ALPHA_ROWS_BENCH(Luma10To8u, Luma, 10, PIXFMT_BGRA8U)

// The plain byte-table kernel, without the per-band preparation, for comparison.
void BM_Filled10BigTo8uRowKernel(benchmark::State& state) {
    std::vector<uint8_t> source = RandomBytes(size_t(kWidth) * 4 * kHeight, 1);
    std::vector<uint8_t> frame(size_t(kWidth) * 4 * kHeight, 0);
    const uint8_t* table = SharedTables().byte10.data();
    for (auto _ : state) {
        for (int32_t r = 0; r < kHeight; ++r)
            reference::UnpackFilled10To8u(source.data() + size_t(r) * kWidth * 4, kWidth, true, table,
                                          frame.data() + size_t(kHeight - 1 - r) * kWidth * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * 4 * kHeight);
}
BENCHMARK(BM_Filled10BigTo8uRowKernel)->Unit(benchmark::kMillisecond);

// ---- read and convert, one thread ------------------------------------------

// A 4K 10-bit filled big-endian image behind a 2048-byte header, read in
// 2 MiB pieces into one reused buffer.
class ImageFile {
public:
    static constexpr size_t kHeader = 2048;
    static constexpr int32_t kRowBytes = kWidth * 4;
    ImageFile() {
        char name[] = "/tmp/bench_kernels_XXXXXX";
        fd_ = mkstemp(name);
        if (fd_ < 0)
            std::abort();
        unlink(name);
        std::vector<uint8_t> bytes(kHeader, 0);
        const auto pixels = RandomBytes(size_t(kRowBytes) * kHeight, 2);
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
        if (pwrite(fd_, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
            std::abort();
    }
    ~ImageFile() { close(fd_); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Calls convert(buffer, firstRow, rows) for every band of whole rows.
    template <class Convert>
    void ReadBands(std::vector<uint8_t>& buffer, Convert&& convert) const {
        const int32_t bandRows = kBandTarget / kRowBytes;
        buffer.resize(size_t(bandRows) * kRowBytes);
        for (int32_t first = 0; first < kHeight; first += bandRows) {
            const int32_t rows = std::min(bandRows, kHeight - first);
            const size_t bytes = size_t(rows) * kRowBytes;
            if (pread(fd_, buffer.data(), bytes, off_t(kHeader + size_t(first) * kRowBytes)) != ssize_t(bytes))
                std::abort();
            convert(buffer.data(), first, rows);
        }
    }

private:
    int fd_ = -1;
};

const ImageFile& SharedFile() {
    static const ImageFile f;
    return f;
}

void BM_ReadFloor(benchmark::State& state) {
    const ImageFile& file = SharedFile();
    std::vector<uint8_t> buffer;
    for (auto _ : state)
        file.ReadBands(buffer, [](uint8_t* data, int32_t, int32_t) { benchmark::DoNotOptimize(data); });
    state.SetBytesProcessed(state.iterations() * int64_t(ImageFile::kRowBytes) * kHeight);
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);

// The yardstick: what one would write without thinking about speed.
void BM_YardstickScalarReadConvert(benchmark::State& state) {
    const ImageFile& file = SharedFile();
    const uint8_t* table = SharedTables().byte10.data();
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> frame(size_t(kWidth) * 4 * kHeight);
    for (auto _ : state) {
        file.ReadBands(buffer, [&](uint8_t* data, int32_t first, int32_t rows) {
            for (int32_t y = 0; y < rows; ++y) {
                uint8_t* out = frame.data() + size_t(kHeight - 1 - (first + y)) * kWidth * 4;
                const uint8_t* in = data + size_t(y) * ImageFile::kRowBytes;
                for (int32_t x = 0; x < kWidth; ++x) {
                    const uint8_t* p = in + x * 4;
                    const uint32_t w = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                    out[x * 4 + 0] = table[(w >> 2) & 0x3FF];
                    out[x * 4 + 1] = table[(w >> 12) & 0x3FF];
                    out[x * 4 + 2] = table[(w >> 22) & 0x3FF];
                    out[x * 4 + 3] = table[1023];
                }
            }
        });
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ImageFile::kRowBytes) * kHeight);
}
BENCHMARK(BM_YardstickScalarReadConvert)->Unit(benchmark::kMillisecond);

void BM_KernelReadConvert(benchmark::State& state) {
    const ImageFile& file = SharedFile();
    const uint8_t* table = SharedTables().byte10.data();
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> frame(size_t(kWidth) * 4 * kHeight);
    BandDescription bands;
    bands.destination = reinterpret_cast<char*>(frame.data());
    bands.destRowBytes = kWidth * 4;
    bands.width = kWidth;
    bands.height = kHeight;
    bands.swapBytes = true;
    bands.sourceRowBytes = ImageFile::kRowBytes;
    bands.bitDepth = 10;
    bands.pixelFormat = PIXFMT_BGRA8U;
    bands.byteTable = table;
    bands.kernel = RowKernel::Filled10To8u;
    for (auto _ : state) {
        file.ReadBands(buffer,
                       [&](uint8_t* data, int32_t first, int32_t rows) { ConvertBand(bands, data, first, rows); });
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ImageFile::kRowBytes) * kHeight);
}
BENCHMARK(BM_KernelReadConvert)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (const auto status = InitializeBenchmarks(argc, argv, [] {
            std::printf("bench_kernels: the tables and row kernels, timed (Google Benchmark)\n\n");
            benchmark::PrintDefaultHelp();
        }))
        return *status;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
