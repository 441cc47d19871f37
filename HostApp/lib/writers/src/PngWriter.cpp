#include "PngWriter.h"

#include "SampleRows.h"
#include "orvendian/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace hostlib {
namespace {

// The Up filter at libdeflate's fastest level: on film frames a file smaller
// than zlib's level 1 with Sub gives, in a third of the time.
constexpr int kDeflateLevel = 1;
constexpr uint8_t kFilterUp = 2;
// IDAT chunks of at most this many bytes: any size up to 2^31 - 1 is valid,
// and readers that buffer a chunk whole fare better with small ones.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

struct BufferFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], BufferFree>;

// A frame-sized buffer on huge pages where the system lends them: a 4K
// frame's rows would otherwise fault in some 25 000 small pages, a tenth of
// the encoder's time. A small image keeps small pages, as a huge one would
// be zeroed whole.
Buffer FrameBuffer(std::size_t size) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size < 4 * kHugePage) {
        auto* p = static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(size, 1)));
        if (!p) throw std::bad_alloc();
        return Buffer(p);
    }
    if (size > SIZE_MAX - kHugePage) throw std::bad_alloc();
    const std::size_t whole = (size + kHugePage - 1) / kHugePage * kHugePage;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, whole));
    if (!p) throw std::bad_alloc();
    ::madvise(p, whole, MADV_HUGEPAGE);  // a hint: small pages serve as well, only slower
    return Buffer(p);
}

// Length, type, data and the CRC of type and data.
bool PutChunk(Sink& sink, const char (&type)[5], const uint8_t* data, std::size_t size) {
    uint8_t head[8];
    orvendian::StoreBig32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size != 0) crc = libdeflate_crc32(crc, data, size);  // a null buffer would restart the CRC
    uint8_t tail[4];
    orvendian::StoreBig32(tail, crc);
    return sink.Write(head, sizeof head) && (size == 0 || sink.Write(data, size)) && sink.Write(tail, sizeof tail);
}

std::array<uint8_t, 13> Ihdr(const Frame& f, const ImageOptions& o) {
    std::array<uint8_t, 13> ihdr{};
    orvendian::StoreBig32(ihdr.data(), static_cast<uint32_t>(f.args.width));
    orvendian::StoreBig32(ihdr.data() + 4, static_cast<uint32_t>(f.args.height));
    ihdr[8] = static_cast<uint8_t>(o.pngDepth);
    ihdr[9] = o.alpha ? 6 : 2;  // RGBA : RGB; compression, filter method and interlace stay 0
    return ihdr;
}

// The aspect in lowest terms, each term within PNG's 31 bits.
std::pair<uint32_t, uint32_t> ReducedAspect(std::pair<uint32_t, uint32_t> aspect) {
    auto [h, v] = aspect;
    const uint32_t g = std::gcd(h, v);
    h /= g, v /= g;
    constexpr uint32_t kMost = 0x7FFFFFFF;
    if (h > kMost || v > kMost) {
        const double shrink = static_cast<double>(kMost) / std::max(h, v);
        h = std::max<uint32_t>(1, static_cast<uint32_t>(h * shrink + 0.5));
        v = std::max<uint32_t>(1, static_cast<uint32_t>(v * shrink + 0.5));
    }
    return {h, v};
}

// pHYs for a pixel that is not square: a pixel h:v wide is v per unit
// across and h down, the unit unknown.
bool PutAspect(Sink& sink, const ImageOptions& o) {
    if (!o.pixelAspect || !o.pixelAspect->first || !o.pixelAspect->second) return true;
    const auto [h, v] = ReducedAspect(*o.pixelAspect);
    if (h == v) return true;
    uint8_t phys[9] = {};
    orvendian::StoreBig32(phys, v);
    orvendian::StoreBig32(phys + 4, h);
    return PutChunk(sink, "pHYs", phys, sizeof phys);
}

// Every row with its filter byte, filtered against the row above.
Buffer FilteredRows(const Frame& f, const SampleShape& shape, std::size_t& size) {
    const std::size_t rowBytes = SampleRowBytes(f.args.width, shape);
    size = (rowBytes + 1) * static_cast<std::size_t>(f.args.height);
    auto rows = FrameBuffer(size);
    std::vector<uint8_t> above(rowBytes, 0), row(rowBytes);
    for (int y = 0; y < f.args.height; ++y) {
        uint8_t* out = rows.get() + static_cast<std::size_t>(y) * (rowBytes + 1);
        out[0] = kFilterUp;
        ImageRowSamples(f, y, shape, row.data());
        for (std::size_t i = 0; i < rowBytes; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - above[i]);
        above.swap(row);
    }
    return rows;
}

bool EncodePng(Sink& sink, const Frame& f, const ImageOptions& o, std::string& error) {
    const SampleShape shape{o.pngDepth, o.alpha ? 4 : 3, true};
    std::size_t rawSize = 0;
    const auto rows = FilteredRows(f, shape, rawSize);
    const Compressor compressor(libdeflate_alloc_compressor(kDeflateLevel));
    if (!compressor) {
        error = "the PNG encoder failed: no memory for the compressor";
        return false;
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rawSize);
    const auto packed = FrameBuffer(bound);
    const std::size_t packedSize = libdeflate_zlib_compress(compressor.get(), rows.get(), rawSize, packed.get(), bound);
    if (packedSize == 0) {
        error = "the PNG encoder failed: the compressed rows did not fit";
        return false;
    }
    const auto ihdr = Ihdr(f, o);
    bool ok = sink.Write(kSignature, sizeof kSignature) && PutChunk(sink, "IHDR", ihdr.data(), ihdr.size()) &&
              PutAspect(sink, o);
    for (std::size_t at = 0; ok && at < packedSize; at += kIdatBytes)
        ok = PutChunk(sink, "IDAT", packed.get() + at, std::min(kIdatBytes, packedSize - at));
    ok = ok && PutChunk(sink, "IEND", nullptr, 0) && sink.Flush();
    if (!ok) error = sink.Error();
    return ok;
}

} // namespace

bool WritePng(Sink& sink, const Frame& f, const ImageOptions& o, std::string& error) {
    try {
        return EncodePng(sink, f, o, error);
    } catch (const std::bad_alloc&) {  // the whole frame's rows are held twice over
        error = "the PNG encoder failed: not enough memory for the frame's rows";
        return false;
    }
}

} // namespace hostlib
