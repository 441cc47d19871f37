#include "hostlib/ImageWriter.h"

#include "hostlib/AtomicFile.h"
#include "hostlib/FrameLayouts.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

namespace hostlib {
namespace {

// Row y of the image (0 = top) in the frame.
const char* ImageRow(const Frame& f, int y) {
    const LayoutInfo* info = FindLayout(f.args.layout);
    const int frameRow = info && info->bottomUp ? f.args.height - 1 - y : y;
    return f.pixels + static_cast<std::ptrdiff_t>(frameRow) * f.rowBytes;
}

uint16_t Scale15To16(uint16_t v) {
    const uint32_t c = std::min<uint32_t>(v, 32768);
    return static_cast<uint16_t>((c * 65535u + 16384u) / 32768u);
}

uint16_t Scale10To16(uint32_t v) { return static_cast<uint16_t>((v * 65535u + 511u) / 1023u); }

// The pixel rows of a PNG: RGBA 8-bit from BGRA8U, RGBA 16-bit from BGRA15U,
// RGB 16-bit from RGB10. Kept out of the function that calls setjmp.
__attribute__((noinline)) void WritePngRows(png_structp png, const Frame& f) {
    const int w = f.args.width, h = f.args.height;
    const uint32_t layout = f.args.layout;
    const bool eight = layout == static_cast<uint32_t>(Layout::BGRA8U);
    const bool rgb10 = layout == static_cast<uint32_t>(Layout::RGB10);
    const int channels = rgb10 ? 3 : 4;
    std::vector<uint8_t> row(static_cast<std::size_t>(w) * channels * (eight ? 1 : 2));
    for (int y = 0; y < h; ++y) {
        const char* src = ImageRow(f, y);
        uint8_t* out = row.data();
        for (int x = 0; x < w; ++x) {
            if (eight) {
                const auto* p = reinterpret_cast<const uint8_t*>(src) + 4 * x;
                out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
                out += 4;
                continue;
            }
            uint16_t rgba[4] = {};
            if (rgb10) {
                uint32_t word;
                std::memcpy(&word, src + 4 * x, 4);
                rgba[0] = Scale10To16((word >> 22) & 0x3FF);
                rgba[1] = Scale10To16((word >> 12) & 0x3FF);
                rgba[2] = Scale10To16((word >> 2) & 0x3FF);
            } else {
                uint16_t bgra[4];
                std::memcpy(bgra, src + 8 * x, 8);
                rgba[0] = Scale15To16(bgra[2]), rgba[1] = Scale15To16(bgra[1]);
                rgba[2] = Scale15To16(bgra[0]), rgba[3] = Scale15To16(bgra[3]);
            }
            for (int c = 0; c < channels; ++c) {  // PNG samples are big-endian
                *out++ = static_cast<uint8_t>(rgba[c] >> 8);
                *out++ = static_cast<uint8_t>(rgba[c] & 0xFF);
            }
        }
        png_write_row(png, row.data());
    }
}

bool EncodePng(png_structp png, png_infop info, std::FILE* fp, const Frame& f) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    const bool eight = f.args.layout == static_cast<uint32_t>(Layout::BGRA8U);
    const bool rgb10 = f.args.layout == static_cast<uint32_t>(Layout::RGB10);
    png_init_io(png, fp);
    // Review images: speed over size (level 1 with the Sub filter packs
    // film frames nearly as well as the default at a fraction of the time).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(f.args.width), static_cast<png_uint_32>(f.args.height),
                 eight ? 8 : 16, rgb10 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    WritePngRows(png, f);
    png_write_end(png, nullptr);
    return true;
}

bool WritePng(const std::string& path, const Frame& f, std::string& error) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) {
        error = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && EncodePng(png, info, fp, f);
    if (!ok) error = "PNG encoder failed";
    png_destroy_write_struct(&png, &info);
    if (std::fclose(fp) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool WriteExr(const std::string& path, const Frame& f, bool half, std::string& error) {
    const int w = f.args.width, h = f.args.height;
    // Top-down RGBA floats for the encoder.
    std::vector<float> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const char* src = ImageRow(f, y);
        float* out = rgba.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            float bgra[4];
            std::memcpy(bgra, src + 16 * x, 16);
            out[4 * x + 0] = bgra[2], out[4 * x + 1] = bgra[1], out[4 * x + 2] = bgra[0], out[4 * x + 3] = bgra[3];
        }
    }
    try {
        Imf::Header header(w, h);
        const Imf::PixelType type = half ? Imf::HALF : Imf::FLOAT;
        const char* names[] = {"R", "G", "B", "A"};
        Imf::FrameBuffer fb;
        for (int c = 0; c < 4; ++c) {
            header.channels().insert(names[c], Imf::Channel(type));
            fb.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgba.data() + c), sizeof(float) * 4,
                                           sizeof(float) * 4 * static_cast<std::size_t>(w)));
        }
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(fb);
        file.writePixels(h);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

} // namespace

ImageKind ImageKindFor(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return ImageKind::Unknown;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "png") return ImageKind::PNG;
    if (ext == "exr") return ImageKind::EXR;
    return ImageKind::Unknown;
}

bool LayoutSuits(ImageKind kind, uint32_t layout) {
    switch (kind) {
    case ImageKind::PNG:
        return layout == static_cast<uint32_t>(Layout::BGRA8U) || layout == static_cast<uint32_t>(Layout::BGRA15U) ||
               layout == static_cast<uint32_t>(Layout::RGB10);
    case ImageKind::EXR:
        return layout == static_cast<uint32_t>(Layout::BGRA32F);
    case ImageKind::Unknown:
        return false;
    }
    return false;
}

bool WriteImage(const std::string& path, const Frame& frame, const ImageOptions& options, std::string& error) {
    const ImageKind kind = ImageKindFor(path);
    if (kind == ImageKind::Unknown) {
        error = "the output name ends neither in .png nor in .exr";
        return false;
    }
    if (!LayoutSuits(kind, frame.args.layout)) {
        error = "this frame layout cannot be written in that image format";
        return false;
    }
    return WriteFileAtomically(
        path,
        [&](const std::string& temp, std::string& why) {
            return kind == ImageKind::PNG ? WritePng(temp, frame, why) : WriteExr(temp, frame, options.half, why);
        },
        error);
}

} // namespace hostlib
