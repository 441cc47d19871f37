#include "hostlib/ImageWriter.h"

#include "hostlib/AtomicFile.h"
#include "hostlib/FrameLayouts.h"
#include "orvendian/ByteOrder.h"

#include <Imath/half.h>
#include <ImfChannelList.h>
#include <ImfFloatAttribute.h>
#include <ImfFrameBuffer.h>
#include <IexBaseExc.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStandardAttributes.h>
#include <ImfTimeCode.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/core.h>
#include <string_view>
#include <bit>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <png.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace hostlib {
namespace {

// An integer channel value on the scale 0..Max of its layout.
template <uint32_t Max>
struct Code {
    uint32_t v;
};
using Code8 = Code<255>;
using Code10 = Code<1023>;
using Code15 = Code<32768>;  // the host's 15-bit range

// To 0..OutMax, rounded to the nearest value (halves up).
template <uint32_t OutMax, uint32_t Max>
uint16_t ToInt(Code<Max> c) {
    const uint64_t v = std::min(c.v, Max);
    return static_cast<uint16_t>((v * OutMax + Max / 2) / Max);
}
template <uint32_t OutMax>
uint16_t ToInt(float f) {
    if (!(f > 0.0f)) return 0;  // NaN too
    if (f >= 1.0f) return OutMax;
    return static_cast<uint16_t>(static_cast<double>(f) * OutMax + 0.5);
}
template <uint32_t Max>
float ToFloat(Code<Max> c) {
    return static_cast<float>(c.v) / static_cast<float>(Max);
}
float ToFloat(float f) { return f; }

// Row y of the image (0 = top) in the frame.
const char* ImageRow(const Frame& f, int y) {
    const LayoutInfo* info = FindLayout(f.args.layout);
    const int frameRow = info && info->bottomUp ? f.args.height - 1 - y : y;
    return f.pixels + static_cast<std::ptrdiff_t>(frameRow) * f.rowBytes;
}

// Calls put(x, r, g, b, a) for every pixel of image row y, with the channel
// values of the frame's layout (a Code or a float); a layout without alpha
// is opaque.
template <class Put>
void ForEachPixel(const Frame& f, int y, Put&& put) {
    const char* row = ImageRow(f, y);
    const int w = f.args.width;
    switch (static_cast<Layout>(f.args.layout)) {
    case Layout::BGRA8U:
        for (int x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(row) + 4 * x;
            put(x, Code8{p[2]}, Code8{p[1]}, Code8{p[0]}, Code8{p[3]});
        }
        break;
    case Layout::BGRA15U:
        for (int x = 0; x < w; ++x) {
            uint16_t bgra[4];
            std::memcpy(bgra, row + 8 * x, sizeof bgra);
            put(x, Code15{bgra[2]}, Code15{bgra[1]}, Code15{bgra[0]}, Code15{bgra[3]});
        }
        break;
    case Layout::RGB10:
        for (int x = 0; x < w; ++x) {
            uint32_t word;
            std::memcpy(&word, row + 4 * x, sizeof word);
            put(x, Code10{(word >> 22) & 0x3FF}, Code10{(word >> 12) & 0x3FF}, Code10{(word >> 2) & 0x3FF},
                Code10{1023});
        }
        break;
    case Layout::BGRA32F:
        for (int x = 0; x < w; ++x) {
            float bgra[4];
            std::memcpy(bgra, row + 16 * x, sizeof bgra);
            put(x, bgra[2], bgra[1], bgra[0], bgra[3]);
        }
        break;
    }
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

bool AspectGiven(const ImageOptions& o) { return o.pixelAspect && o.pixelAspect->first && o.pixelAspect->second; }

// Buffered writes to the temporary's descriptor that keep their first
// failure: encoders swallow some (OpenEXR's file destructor writes the offset
// table and ignores what fails), so the sink is asked once they are done.
class FileSink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }

    bool Write(const void* data, std::size_t size) {
        if (Failed()) return false;
        const auto* bytes = static_cast<const uint8_t*>(data);
        position_ += size;
        if (buffer_.size() + size <= kBufferBytes) {
            buffer_.insert(buffer_.end(), bytes, bytes + size);
            return true;
        }
        return Flush() && WriteOut(bytes, size);
    }
    bool Flush() {
        if (Failed()) return false;
        const bool ok = WriteOut(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }
    bool Seek(uint64_t position) {
        if (!Flush()) return false;
        if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return Fail(std::strerror(errno));
        position_ = position;
        return true;
    }
    uint64_t Position() const { return position_; }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    static constexpr std::size_t kBufferBytes = 1 << 20;

    bool WriteOut(const uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Fail(std::strerror(errno));
            if (n == 0) return Fail("nothing written");
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Fail(const char* why) {
        error_ = why;
        return false;
    }

    int fd_;
    std::vector<uint8_t> buffer_;
    uint64_t position_ = 0;
    std::string error_;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    if (auto* error = static_cast<std::string*>(png_get_error_ptr(png))) *error = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<FileSink*>(png_get_io_ptr(png));
    if (!sink->Write(data, size)) png_error(png, sink->Error().c_str());
}

// The sink is flushed once, after the last chunk, where its result is checked.
void OnPngFlush(png_structp) {}

int Channels(const ImageOptions& o) { return o.alpha ? 4 : 3; }

// The rows in the buffer PNG wants: RGB or RGBA, 8-bit or big-endian 16-bit.
// Kept out of the function that calls setjmp, and owning nothing a longjmp
// could skip.
__attribute__((noinline)) void WritePngRows(png_structp png, const Frame& f, const ImageOptions& o, uint8_t* row) {
    const int n = Channels(o);
    for (int y = 0; y < f.args.height; ++y) {
        if (o.pngDepth == 8) {
            ForEachPixel(f, y, [row, n](int x, auto r, auto g, auto b, auto a) {
                const uint16_t v[4] = {ToInt<255>(r), ToInt<255>(g), ToInt<255>(b), ToInt<255>(a)};
                uint8_t* out = row + n * x;
                for (int c = 0; c < n; ++c) out[c] = static_cast<uint8_t>(v[c]);
            });
        } else {
            ForEachPixel(f, y, [row, n](int x, auto r, auto g, auto b, auto a) {
                const uint16_t v[4] = {ToInt<65535>(r), ToInt<65535>(g), ToInt<65535>(b), ToInt<65535>(a)};
                uint8_t* out = row + 2 * n * x;
                for (int c = 0; c < n; ++c) {  // PNG samples are big-endian
                    *out++ = static_cast<uint8_t>(v[c] >> 8);
                    *out++ = static_cast<uint8_t>(v[c] & 0xFF);
                }
            });
        }
        png_write_row(png, row);
    }
}

bool EncodePng(png_structp png, png_infop info, FileSink* sink, const Frame& f, const ImageOptions& o, uint8_t* row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, sink, OnPngWrite, OnPngFlush);
    // Review images: speed over size (level 1 with the Sub filter packs
    // film frames nearly as well as the default at a fraction of the time).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(f.args.width), static_cast<png_uint_32>(f.args.height),
                 o.pngDepth, o.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (AspectGiven(o)) {
        // Pixels per unit: a pixel h:v wide is v per unit across and h down.
        const auto [h, v] = ReducedAspect(*o.pixelAspect);
        if (h != v) png_set_pHYs(png, info, v, h, PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    WritePngRows(png, f, o, row);
    png_write_end(png, nullptr);
    return true;
}

bool WritePng(FileSink& sink, const Frame& f, const ImageOptions& o, std::string& error) {
    std::vector<uint8_t> row(static_cast<std::size_t>(f.args.width) * Channels(o) * (o.pngDepth == 8 ? 1 : 2));
    std::string pngError;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && EncodePng(png, info, &sink, f, o, row.data());
    png_destroy_write_struct(&png, &info);
    ok = sink.Flush() && ok;
    if (sink.Failed()) error = sink.Error();
    else if (!ok) error = pngError.empty() ? "the PNG encoder failed" : "the PNG encoder failed: " + pngError;
    return ok;
}

// OpenEXR's output stream over the sink.
class ExrStream : public Imf::OStream {
public:
    ExrStream(FileSink& sink, const std::string& name) : Imf::OStream(name.c_str()), sink_(sink) {}
    void write(const char c[], int n) override {
        if (!sink_.Write(c, static_cast<std::size_t>(n))) throw Iex::IoExc(sink_.Error());
    }
    uint64_t tellp() override { return sink_.Position(); }
    void seekp(uint64_t position) override {
        if (!sink_.Seek(position)) throw Iex::IoExc(sink_.Error());
    }

private:
    FileSink& sink_;
};

void AddClipAttributes(Imf::Header& header, const ImageOptions& o) {
    if (AspectGiven(o)) {
        // OpenEXR refuses (writing and reading) a pixelAspectRatio beyond a
        // million either way: such a clip's ratio goes in as the nearest one
        // it holds, and as it is in an attribute of its own.
        constexpr double kMost = 1e6, kLeast = 1e-6;
        const auto [h, v] = *o.pixelAspect;
        const double ratio = static_cast<double>(h) / v;
        header.pixelAspectRatio() = static_cast<float>(std::clamp(ratio, kLeast, kMost));
        if (ratio < kLeast || ratio > kMost)
            header.insert(kClipPixelAspectAttribute, Imf::FloatAttribute(static_cast<float>(ratio)));
    }
    if (o.timecode) {
        const ImageTimecode& t = *o.timecode;
        try {
            Imf::addTimeCode(header, Imf::TimeCode(t.hours, t.minutes, t.seconds, t.frames, t.dropFrame, false,
                                                   t.secondField));
        } catch (const std::exception&) {
            // Digits outside a time code's ranges: the image goes without one.
        }
    }
    if (o.frameRate && o.frameRate->first > 0 && o.frameRate->second > 0)
        Imf::addFramesPerSecond(header, Imf::Rational(o.frameRate->first, static_cast<unsigned>(o.frameRate->second)));
}

struct CompressionName {
    const char* name;
    Imf::Compression method;
};
constexpr CompressionName kCompressions[] = {
    {"none", Imf::NO_COMPRESSION}, {"rle", Imf::RLE_COMPRESSION},     {"zips", Imf::ZIPS_COMPRESSION},
    {"zip", Imf::ZIP_COMPRESSION},  {"piz", Imf::PIZ_COMPRESSION},     {"pxr24", Imf::PXR24_COMPRESSION},
    {"b44", Imf::B44_COMPRESSION},  {"b44a", Imf::B44A_COMPRESSION},   {"dwaa", Imf::DWAA_COMPRESSION},
    {"dwab", Imf::DWAB_COMPRESSION},
};

const CompressionName* FindCompression(std::string_view name) {
    for (const auto& c : kCompressions)
        if (name == c.name) return &c;
    return nullptr;
}

void SetCompression(Imf::Header& header, const ExrCompression& c) {
    const CompressionName* found = FindCompression(c.name);
    header.compression() = found ? found->method : Imf::ZIP_COMPRESSION;
    if (c.quality) header.dwaCompressionLevel() = *c.quality;
}

// T is float or half, the type of the file's channels and of the buffer.
template <class T>
bool WriteExr(FileSink& sink, const std::string& path, const Frame& f, const ImageOptions& o, std::string& error) {
    const int w = f.args.width, h = f.args.height;
    const auto n = static_cast<std::size_t>(Channels(o));
    std::vector<T> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * n);
    for (int y = 0; y < h; ++y) {
        T* out = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * n;
        ForEachPixel(f, y, [out, n](int x, auto r, auto g, auto b, auto a) {
            const float v[4] = {ToFloat(r), ToFloat(g), ToFloat(b), ToFloat(a)};
            for (std::size_t c = 0; c < n; ++c) out[n * static_cast<std::size_t>(x) + c] = T(v[c]);
        });
    }
    constexpr Imf::PixelType type = std::is_same_v<T, float> ? Imf::FLOAT : Imf::HALF;
    try {
        Imf::Header header(w, h);
        SetCompression(header, o.exrCompression);
        AddClipAttributes(header, o);
        Imf::FrameBuffer fb;
        const char* names[] = {"R", "G", "B", "A"};
        for (std::size_t c = 0; c < n; ++c) {
            header.channels().insert(names[c], Imf::Channel(type));
            fb.insert(names[c], Imf::Slice(type, reinterpret_cast<char*>(pixels.data() + c), sizeof(T) * n,
                                           sizeof(T) * n * static_cast<std::size_t>(w)));
        }
        ExrStream stream(sink, path);
        Imf::OutputFile file(stream, header);
        file.setFrameBuffer(fb);
        file.writePixels(h);
    } catch (const std::exception& e) {
        error = sink.Failed() ? sink.Error() : e.what();
        return false;
    }
    if (!sink.Flush()) {
        error = sink.Error();
        return false;
    }
    return true;
}

// A frame the writer can read whole: a known layout, rows as long as they
// must be, pixels present.
bool FrameIsWhole(const Frame& f) {
    const LayoutInfo* info = FindLayout(f.args.layout);
    if (!info || !f.pixels || f.args.width <= 0 || f.args.height <= 0) return false;
    const auto rowBytes = static_cast<std::size_t>(f.rowBytes);
    return f.rowBytes > 0 && rowBytes >= static_cast<std::size_t>(f.args.width) * info->bytesPerPixel &&
           rowBytes * static_cast<std::size_t>(f.args.height) <= f.bytes;
}

} // namespace

const char* ExrCompressionChoices() { return "none|rle|zips|zip|piz|pxr24|b44|b44a|dwaa|dwab"; }

std::optional<ExrCompression> ParseExrCompression(const std::string& text, std::string& error) {
    const auto colon = text.find(':');
    ExrCompression c;
    c.name = text.substr(0, colon);
    if (!FindCompression(c.name)) {
        error = fmt::format("--compression must be one of {}, not {}", ExrCompressionChoices(), text);
        return std::nullopt;
    }
    if (colon == std::string::npos) return c;
    const bool dwa = c.name == "dwaa" || c.name == "dwab";
    const std::string q = text.substr(colon + 1);
    char* end = nullptr;
    const float quality = q.empty() ? -1.0f : std::strtof(q.c_str(), &end);
    if (!dwa || end != q.c_str() + q.size() || !(quality >= 0.0f && quality <= kMostDwaQuality)) {
        error = dwa ? fmt::format("--compression {}:QUALITY takes a number from 0 to {} (OpenEXR quantises the picture "
                                  "away past it), not {}", c.name, kMostDwaQuality, q)
                    : fmt::format("--compression {} takes no quality (only dwaa:QUALITY and dwab:QUALITY do)", c.name);
        return std::nullopt;
    }
    c.quality = quality;
    return c;
}

ImageKind ImageKindFor(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return ImageKind::Unknown;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "png") return ImageKind::PNG;
    if (ext == "exr") return ImageKind::EXR;
    return ImageKind::Unknown;
}

int ImagePrecisionBits(ImageKind kind, const ImageOptions& options) {
    switch (kind) {
    case ImageKind::PNG: return options.pngDepth;
    case ImageKind::EXR: return options.half ? 11 : 24;
    case ImageKind::Unknown: break;
    }
    return 0;
}

bool WriteImage(const std::string& path, const Frame& frame, const ImageOptions& options, std::string& error) {
    const ImageKind kind = ImageKindFor(path);
    if (kind == ImageKind::Unknown) {
        error = "the output name ends neither in .png nor in .exr";
        return false;
    }
    if (kind == ImageKind::PNG && options.pngDepth != 8 && options.pngDepth != 16) {
        error = "a PNG has 8 or 16 bits per sample";
        return false;
    }
    if (!FrameIsWhole(frame)) {
        error = "the frame's layout or size cannot be read";
        return false;
    }
    return WriteFileAtomically(
        path,
        [&](int fd, std::string& why) {
            FileSink sink(fd);
            if (kind == ImageKind::PNG) return WritePng(sink, frame, options, why);
            return options.half ? WriteExr<Imath::half>(sink, path, frame, options, why)
                                : WriteExr<float>(sink, path, frame, options, why);
        },
        error, options.keepExisting ? ExistingFile::Keep : ExistingFile::Replace);
}

const char* RawPixelsName(RawPixels pixels) {
    switch (pixels) {
    case RawPixels::RGB48LE: return "rgb48le";
    case RawPixels::RGB24: return "rgb24";
    case RawPixels::GBRPF32LE: return "gbrpf32le";
    case RawPixels::RGBA64LE: return "rgba64le";
    case RawPixels::RGBA: return "rgba";
    case RawPixels::GBRAPF32LE: return "gbrapf32le";
    }
    return "";
}

RawPixels RawPixelsFor(int depth, bool isFloat, bool alpha) {
    if (isFloat) return alpha ? RawPixels::GBRAPF32LE : RawPixels::GBRPF32LE;
    if (depth == 8) return alpha ? RawPixels::RGBA : RawPixels::RGB24;
    return alpha ? RawPixels::RGBA64LE : RawPixels::RGB48LE;
}

bool RawHasAlpha(RawPixels pixels) {
    return pixels == RawPixels::RGBA64LE || pixels == RawPixels::RGBA || pixels == RawPixels::GBRAPF32LE;
}

int RawPrecisionBits(RawPixels pixels) {
    switch (pixels) {
    case RawPixels::RGB48LE:
    case RawPixels::RGBA64LE: return 16;
    case RawPixels::RGB24:
    case RawPixels::RGBA: return 8;
    case RawPixels::GBRPF32LE:
    case RawPixels::GBRAPF32LE: return 24;
    }
    return 0;
}

namespace {

std::size_t RawBytesPerPixel(RawPixels pixels) {
    const std::size_t channels = RawHasAlpha(pixels) ? 4 : 3;
    switch (RawPrecisionBits(pixels)) {
    case 8: return channels;
    case 16: return 2 * channels;
    default: return 4 * channels;
    }
}

} // namespace

std::size_t RawFrameBytes(RawPixels pixels, int width, int height) {
    const std::size_t pixelCount = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    return pixelCount * RawBytesPerPixel(pixels);
}

bool EncodeRawFrame(const Frame& f, RawPixels pixels, uint8_t* out) {
    if (!FrameIsWhole(f)) return false;
    const auto w = static_cast<std::size_t>(f.args.width);
    const std::size_t plane = w * static_cast<std::size_t>(f.args.height) * sizeof(float);
    const std::size_t n = RawHasAlpha(pixels) ? 4 : 3;
    const std::size_t pixelBytes = RawBytesPerPixel(pixels);
    for (int y = 0; y < f.args.height; ++y) {
        const std::size_t first = static_cast<std::size_t>(y) * w;  // pixel index of the row's start
        uint8_t* row = out + first * pixelBytes;
        switch (RawPrecisionBits(pixels)) {
        case 16:
            ForEachPixel(f, y, [row, n](int x, auto r, auto g, auto b, auto a) {
                const uint16_t v[4] = {ToInt<65535>(r), ToInt<65535>(g), ToInt<65535>(b), ToInt<65535>(a)};
                for (std::size_t c = 0; c < n; ++c) orvendian::StoreLittle16(row + 2 * (n * x + c), v[c]);
            });
            break;
        case 8:
            ForEachPixel(f, y, [row, n](int x, auto r, auto g, auto b, auto a) {
                const uint16_t v[4] = {ToInt<255>(r), ToInt<255>(g), ToInt<255>(b), ToInt<255>(a)};
                for (std::size_t c = 0; c < n; ++c) row[n * x + c] = static_cast<uint8_t>(v[c]);
            });
            break;
        default:
            // Whole planes: G, B, R, then A.
            ForEachPixel(f, y, [g0 = out + first * 4, plane, n](int x, auto r, auto g, auto b, auto a) {
                const float v[4] = {ToFloat(g), ToFloat(b), ToFloat(r), ToFloat(a)};
                for (std::size_t c = 0; c < n; ++c)
                    orvendian::StoreLittle32(g0 + c * plane + 4 * static_cast<std::size_t>(x), std::bit_cast<uint32_t>(v[c]));
            });
            break;
        }
    }
    return true;
}

} // namespace hostlib
