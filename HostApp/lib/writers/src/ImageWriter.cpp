/*
 * Turns a host frame into an image file, or into raw samples for a pipe. WriteImage picks the kind
 * from the path's extension, refuses bad options and unreadable frames, and only then starts the
 * atomic write, whose callback gives a FileSink to the PNG writer, the float zip writer or
 * WriteExr. Raw output goes through EncodeRawRows, which applies the same FrameIsWhole test and
 * places rows with the helpers that size the buffer. OpenEXR's exceptions stop in WriteExr and
 * become false with a reason.
 */
#include "hostlib/ImageWriter.h"

#include "ExrClipAttributes.h"
#include "ExrZipWriter.h"
#include "FileSink.h"
#include "FramePixels.h"
#include "PngWriter.h"
#include "SampleRows.h"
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
#include <ImfThreading.h>
#include <ImfTimeCode.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/core.h>
#include <string_view>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace hostlib {
namespace {

using namespace pixels;

int Channels(const ImageOptions& o) { return o.alpha ? 4 : 3; }

// OpenEXR's output stream over the sink.
class ExrStream : public Imf::OStream {
public:
    // The sink is held by reference and must outlive the stream; the name serves OpenEXR's
    // messages, and no file is opened by it.
    ExrStream(FileSink& sink, const std::string& name) : Imf::OStream(name.c_str()), sink_(sink) {}
    void write(const char c[], int n) override {
        // OpenEXR's stream interface returns nothing here, so a failure has to be thrown; WriteExr
        // catches it.
        if (!sink_.Write(c, static_cast<std::size_t>(n))) throw Iex::IoExc(sink_.Error());
    }
    // The sink's position counts bytes still in its buffer, so the chunk offsets OpenEXR notes
    // from it are those the file will have.
    uint64_t tellp() override { return sink_.Position(); }
    void seekp(uint64_t position) override {
        if (!sink_.Seek(position)) throw Iex::IoExc(sink_.Error());
    }

private:
    FileSink& sink_;
};

void AddClipAttributes(Imf::Header& header, const ImageOptions& o) {
    const ExrClipAttributes a = ExrClipAttributesFor(o);
    if (a.pixelAspect) header.pixelAspectRatio() = *a.pixelAspect;
    if (a.exactPixelAspect) header.insert(kClipPixelAspectAttribute, Imf::FloatAttribute(*a.exactPixelAspect));
    // The two words come from a TimeCode's default packing, and this constructor unpacks with the
    // same default; naming another packing on one side only would shift the flags.
    if (a.timecode) Imf::addTimeCode(header, Imf::TimeCode(a.timecode->timeAndFlags, a.timecode->userData));
    if (a.framesPerSecond)
        Imf::addFramesPerSecond(header, Imf::Rational(a.framesPerSecond->num, a.framesPerSecond->denom));
}

struct CompressionName {
    const char* name;
    Imf::Compression method;
};
// ExrCompressionChoices spells the same names out by hand, so a name added here belongs there too.
constexpr CompressionName kCompressions[] = {
    {"none", Imf::NO_COMPRESSION}, {"rle", Imf::RLE_COMPRESSION},     {"zips", Imf::ZIPS_COMPRESSION},
    {"zip", Imf::ZIP_COMPRESSION},  {"piz", Imf::PIZ_COMPRESSION},     {"pxr24", Imf::PXR24_COMPRESSION},
    {"b44", Imf::B44_COMPRESSION},  {"b44a", Imf::B44A_COMPRESSION},   {"dwaa", Imf::DWAA_COMPRESSION},
    {"dwab", Imf::DWAB_COMPRESSION},
};

// Matches exactly, case included: "ZIP" gives nullptr. The pointer is into the static table and
// stays valid.
const CompressionName* FindCompression(std::string_view name) {
    for (const auto& c : kCompressions)
        if (name == c.name) return &c;
    return nullptr;
}

void SetCompression(Imf::Header& header, const ExrCompression& c) {
    const CompressionName* found = FindCompression(c.name);
    // Options can be filled in without ParseExrCompression, so a name the table lacks falls back
    // to zip rather than failing.
    header.compression() = found ? found->method : Imf::ZIP_COMPRESSION;
    if (c.quality) header.dwaCompressionLevel() = *c.quality;
}

// T is float or half, the type of the file's channels and of the buffer.
template <class T>
bool WriteExr(FileSink& sink, const std::string& path, const Frame& f, const ImageOptions& o, std::string& error) {
    const int w = f.args.width, h = f.args.height;
    const auto n = static_cast<std::size_t>(Channels(o));
    // The whole image is held interleaved. With w = 1920 and three channels, pixel 10 of row 2
    // starts at element (2 x 1920 + 10) x 3 = 11550.
    std::vector<T> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * n);
    for (int y = 0; y < h; ++y) {
        T* out = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * n;
        ForEachPixel(f, y, [out, n](int x, auto r, auto g, auto b, auto a) {
            const float v[4] = {ToFloat(r), ToFloat(g), ToFloat(b), ToFloat(a)};
            // With three channels the alpha in v[3] is left behind. Nothing is clamped: a value
            // too large for half becomes infinity.
            for (std::size_t c = 0; c < n; ++c) out[n * static_cast<std::size_t>(x) + c] = T(v[c]);
        });
    }
    constexpr Imf::PixelType type = std::is_same_v<T, float> ? Imf::FLOAT : Imf::HALF;
    try {
        Imf::Header header(w, h);
        SetCompression(header, o.exrCompression);
        // Attributes and compression must be in the header before the OutputFile is made, as its
        // constructor writes the header out.
        AddClipAttributes(header, o);
        Imf::FrameBuffer fb;
        const char* names[] = {"R", "G", "B", "A"};
        for (std::size_t c = 0; c < n; ++c) {
            header.channels().insert(names[c], Imf::Channel(type));
            // Each channel's slice starts c samples into the first pixel and steps over whole
            // pixels: for half RGBA at width 1920 that is 8 bytes per pixel and 15360 per row.
            fb.insert(names[c], Imf::Slice(type, reinterpret_cast<char*>(pixels.data() + c), sizeof(T) * n,
                                           sizeof(T) * n * static_cast<std::size_t>(w)));
        }
        // Declared before the file so that it is destroyed after it: the file's destructor still
        // writes the offset table through this stream.
        ExrStream stream(sink, path);
        Imf::OutputFile file(stream, header);
        file.setFrameBuffer(fb);
        file.writePixels(h);
    } catch (const std::exception& e) {
        // The sink's own reason, such as a full disk, goes before whatever text the exception
        // carries.
        error = sink.Failed() ? sink.Error() : e.what();
        return false;
    }
    // Runs after the file's destructor, whose failures throw nothing out. Flush returns false if
    // the sink failed earlier, so a lost offset table is caught here, along with bytes that were
    // still buffered.
    if (!sink.Flush()) {
        error = sink.Error();
        return false;
    }
    return true;
}

// Float zip is deflated here, faster than OpenEXR's zlib and no looser. Zips
// stays with OpenEXR: its one-line chunks come out larger at the same speed.
bool DeflatedHere(const ImageOptions& o) { return !o.half && o.exrCompression.name == "zip"; }

// A frame the writer can read whole: a known layout, rows as long as they
// must be, pixels present.
bool FrameIsWhole(const Frame& f) {
    const LayoutInfo* info = FindLayout(f.args.layout);
    if (!info || !f.pixels || f.args.width <= 0 || f.args.height <= 0) return false;
    const auto rowBytes = static_cast<std::size_t>(f.rowBytes);
    // Rows may be padded, but the last one must have its padding too. A BGRA8U frame 1920 wide
    // needs at least 7680 bytes a row. The sign test keeps a negative row length from passing as a
    // huge one after the cast.
    return f.rowBytes > 0 && rowBytes >= static_cast<std::size_t>(f.args.width) * info->bytesPerPixel &&
           rowBytes * static_cast<std::size_t>(f.args.height) <= f.bytes;
}

} // namespace

const char* ExrCompressionChoices() { return "none|rle|zips|zip|piz|pxr24|b44|b44a|dwaa|dwab"; }

std::optional<ExrCompression> ParseExrCompression(const std::string& text, std::string& error) {
    const auto colon = text.find(':');
    ExrCompression c;
    // Without a colon, find gives npos and substr takes the whole text.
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
    // An empty quality ("dwaa:") arrives as -1 and fails the range; "45x" fails because strtof
    // stops short of the end. The range is written negated so that "nan", which strtof accepts, is
    // refused too.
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
    // Just the text after the last dot counts: "shot.0001.EXR" is an EXR. A dot in a directory
    // name leaves an extension with a slash in it, which matches neither kind.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return ImageKind::Unknown;
    std::string ext = path.substr(dot + 1);
    // Taken as unsigned char because tolower is undefined for negative values, which bytes beyond
    // ASCII can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "png") return ImageKind::PNG;
    if (ext == "exr") return ImageKind::EXR;
    return ImageKind::Unknown;
}

int ImagePrecisionBits(ImageKind kind, const ImageOptions& options) {
    switch (kind) {
    case ImageKind::PNG: return options.pngDepth;
    // Significand bits with the implied leading one: 10 + 1 for half, 23 + 1 for float.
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
            // The sink's destructor writes nothing, so a writer must flush before it reports
            // success or the buffered tail is lost.
            FileSink sink(fd);
            if (kind == ImageKind::PNG) return WritePng(sink, frame, options, why);
            if (DeflatedHere(options)) return WriteFloatZipExr(sink, frame, options, why);
            return options.half ? WriteExr<Imath::half>(sink, path, frame, options, why)
                                : WriteExr<float>(sink, path, frame, options, why);
        },
        error, options.keepExisting ? ExistingFile::Keep : ExistingFile::Replace);
}

// The same pool runs WriteFloatZipExr's chunk tasks, and its size sets their batches: 8 threads
// give batches of 9 chunks. Negative counts become 0.
void SetImageEncoderThreads(int threads) { Imf::setGlobalThreadCount(std::max(threads, 0)); }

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

// Float wins over depth, and any depth other than 8 gives 16-bit samples.
RawPixels RawPixelsFor(int depth, bool isFloat, bool alpha) {
    if (isFloat) return alpha ? RawPixels::GBRAPF32LE : RawPixels::GBRPF32LE;
    if (depth == 8) return alpha ? RawPixels::RGBA : RawPixels::RGB24;
    return alpha ? RawPixels::RGBA64LE : RawPixels::RGB48LE;
}

// Channel counts for sizes and row offsets follow from this, so a new layout with alpha must be
// listed here.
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
    // The 24 of a float is its precision, not its storage: each sample takes 4 bytes, so
    // GBRAPF32LE has 16 a pixel.
    default: return 4 * channels;
    }
}

} // namespace

std::size_t RawFrameBytes(RawPixels pixels, int width, int height) {
    // Widened before multiplying so that large sizes do not overflow int; a negative side counts
    // as 0. At 1920 x 1080, RGB48LE takes 2073600 x 6 = 12441600 bytes.
    const std::size_t pixelCount = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    return pixelCount * RawBytesPerPixel(pixels);
}

bool EncodeRawFrame(const Frame& f, RawPixels pixels, uint8_t* out) {
    return EncodeRawRows(f, pixels, out, 0, f.args.height);
}

bool EncodeRawRows(const Frame& f, RawPixels pixels, uint8_t* out, int first, int count) {
    // Comes first because the clamps below need a positive height.
    if (!FrameIsWhole(f)) return false;
    const int from = std::clamp(first, 0, f.args.height);
    // Summed in 64 bits so that first + count cannot overflow. Rows -2 with count 5 become 0 to 2;
    // a band outside the frame, or a negative count, encodes nothing and still returns true.
    const int to = static_cast<int>(std::clamp<int64_t>(int64_t{first} + count, from, f.args.height));
    const auto w = static_cast<std::size_t>(f.args.width);
    const std::size_t plane = w * static_cast<std::size_t>(f.args.height) * sizeof(float);
    const std::size_t n = RawHasAlpha(pixels) ? 4 : 3;
    const std::size_t pixelBytes = RawBytesPerPixel(pixels);
    for (int y = from; y < to; ++y) {
        // Offsets count from the frame's first row, not the band's, so out is the whole frame's
        // buffer for every band and separate bands write separate bytes.
        const std::size_t start = static_cast<std::size_t>(y) * w;  // pixel index of the row's start
        uint8_t* row = out + start * pixelBytes;
        const int bits = RawPrecisionBits(pixels);
        // 24 bits marks the planar float layouts; the others are interleaved and filled a row at a
        // time.
        if (bits != 24) {
            ImageRowSamples(f, y, SampleShape{bits, static_cast<int>(n), false}, row);
            continue;
        }
        uint8_t* const g0 = out + start * 4;
        // Slots are in R, G, B, A order while the planes lie G, B, R, A. At 1920 x 1080 a plane is
        // 8294400 bytes, so row 1 has its G at 7680, B at 8302080 and R at 16596480.
        uint8_t* const planes[4] = {g0 + 2 * plane, g0, g0 + plane, g0 + 3 * plane};  // whole planes: G, B, R, then A
        ImageRowPlanes(f, y, static_cast<int>(n), planes);
    }
    return true;
}

} // namespace hostlib
