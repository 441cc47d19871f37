/*
 * Decodes PNG and EXR files into plain structs of samples and header values that tests can compare
 * directly. Both readers give the top row first with R, G, B interleaved, so one index addresses
 * the same sample in either format. PNG samples stay integers at the file's own depth, while EXR
 * samples become floats whatever type the file stores. They report failure differently: ReadPng
 * returns a result with ok false, and ReadExr lets the library's exception through.
 */
#pragma once
// Reads the images importhost writes, with the libraries other programs use,
// so a test sees what a user's viewer sees.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfStandardAttributes.h>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <png.h>
#include <string>
#include <utility>
#include <vector>

// Check ok first: after a failed open or decode the other members keep their defaults.
struct PngRead {
    bool ok = false;
    int width = 0, height = 0;
    int bitDepth = 0;
    int channels = 0;                                   // 3 for RGB, 4 for RGBA, ...
    std::optional<std::pair<uint32_t, uint32_t>> phys;  // pixels per unit across, down
    std::vector<uint16_t> samples;                      // top row first, channels interleaved
};

// libpng reports errors by jumping back to the setjmp point. Keeping that in a small function
// without objects that need destructors means the jump skips no cleanup; the caller still owns
// png, info and fp.
inline bool ReadPngInto(png_structp png, png_infop info, std::FILE* fp) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, fp);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

inline PngRead ReadPng(const std::string& path) {
    PngRead r;
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (ReadPngInto(png, info, fp)) {
        r.ok = true;
        r.width = static_cast<int>(png_get_image_width(png, info));
        r.height = static_cast<int>(png_get_image_height(png, info));
        r.bitDepth = png_get_bit_depth(png, info);
        r.channels = png_get_channels(png, info);
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &x, &y, &unit) != 0) r.phys = std::make_pair(x, y);
        // The rows belong to the libpng structs, so they must be copied out before the destroy
        // call below.
        png_bytepp rows = png_get_rows(png, info);
        const std::size_t perRow = static_cast<std::size_t>(r.width) * r.channels;
        // PNG stores 16-bit samples high byte first: bytes 1 and 2 become 1 * 256 + 2 = 258.
        for (int row = 0; row < r.height; ++row)
            for (std::size_t i = 0; i < perRow; ++i)
                r.samples.push_back(r.bitDepth == 16 ? static_cast<uint16_t>(rows[row][2 * i] << 8 | rows[row][2 * i + 1])
                                                     : rows[row][i]);
    }
    // Runs after a failed read as well, so both outcomes release the structs and the file.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return r;
}

struct ExrRead {
    int width = 0, height = 0;
    std::vector<std::pair<std::string, Imf::PixelType>> channels;  // in the file's (sorted) order
    std::vector<float> rgb;                                        // top row first, R G B interleaved
    std::vector<float> alpha;                                      // A, top row first; empty without one
    float pixelAspect = 0;
    std::optional<Imf::TimeCode> timecode;
    std::optional<Imf::Rational> framesPerSecond;
};

// Throws what OpenEXR throws for a file it cannot read.
inline ExrRead ReadExr(const std::string& path) {
    ExrRead r;
    Imf::InputFile file(path.c_str());
    const Imf::Header& h = file.header();
    const auto dw = h.dataWindow();
    // The data window's bounds are inclusive: 0 to 3 is 4 pixels wide.
    r.width = dw.max.x - dw.min.x + 1;
    r.height = dw.max.y - dw.min.y + 1;
    for (auto it = h.channels().begin(); it != h.channels().end(); ++it) r.channels.emplace_back(it.name(), it.channel().type);
    r.pixelAspect = h.pixelAspectRatio();
    // Both attributes are optional, and asking for an absent one throws, hence the tests first.
    if (Imf::hasTimeCode(h)) r.timecode = Imf::timeCode(h);
    if (Imf::hasFramesPerSecond(h)) r.framesPerSecond = Imf::framesPerSecond(h);
    // Sized before the slices are made, since they hold raw pointers into the vector.
    r.rgb.resize(static_cast<std::size_t>(r.width) * r.height * 3);
    Imf::FrameBuffer fb;
    const char* names[] = {"R", "G", "B"};
    // Each channel starts c floats in and steps 12 bytes per pixel, which interleaves the three.
    // FLOAT slices make OpenEXR convert half channels on reading.
    for (int c = 0; c < 3; ++c)
        fb.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(r.rgb.data() + c), sizeof(float) * 3,
                                       sizeof(float) * 3 * static_cast<std::size_t>(r.width)));
    if (h.channels().findChannel("A")) {
        r.alpha.resize(static_cast<std::size_t>(r.width) * r.height);
        fb.insert("A", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(r.alpha.data()), sizeof(float),
                                  sizeof(float) * static_cast<std::size_t>(r.width)));
    }
    file.setFrameBuffer(fb);
    file.readPixels(dw.min.y, dw.max.y);
    return r;
}
