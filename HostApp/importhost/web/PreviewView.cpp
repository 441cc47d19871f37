/*
 * Turns one frame of a clip into a PNG small enough for the page. The frame is fetched in the
 * first layout offered for the record, converted to 8-bit RGB or RGBA, optionally replaced by its
 * alpha as grey, box-averaged down to the size asked for, and wrapped as a host frame for the PNG
 * encoder. Between the steps the pixels are a tightly packed byte vector, top row first, with 3 or
 * 4 channels. Conversion and averaging run in parallel, each task writing only its own output
 * rows, so the shared buffers need no lock.
 */
#include "PreviewView.h"

#include "ShotInput.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ImageWriter.h"
#include "hostlib/OfferedLayouts.h"
#include "hostlib/ResultText.h"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// The box average of the source pixels (n channels) each output pixel covers.
std::vector<uint8_t> FitPixels(const std::vector<uint8_t>& rgb, int n, int w, int h, int maxW, int maxH, int& ow,
                               int& oh) {
    const auto un = static_cast<std::size_t>(n);
    // The 1.0 in the minimum means an image is never enlarged. 1920 x 1080 into 640 x 640 takes
    // the smaller factor, 1/3, and becomes 640 x 360. A limit of zero or less in either direction
    // turns fitting off.
    const double scale = (maxW <= 0 || maxH <= 0) ? 1.0 : std::min({1.0, double(maxW) / w, double(maxH) / h});
    // At least one pixel is kept each way, so a very long, thin image does not round down to
    // nothing.
    ow = std::max(1, static_cast<int>(std::lround(w * scale)));
    oh = std::max(1, static_cast<int>(std::lround(h * scale)));
    if (ow == w && oh == h) return rgb;
    std::vector<uint8_t> out(static_cast<std::size_t>(ow) * oh * un);
    std::vector<int> x0(static_cast<std::size_t>(ow) + 1);
    // Box x covers source columns x0[x] up to, not including, x0[x + 1], so the boxes meet without
    // gaps or overlap even at uneven ratios: 5 columns into 2 give the edges 0, 2, 5. The 64-bit
    // product avoids overflow on wide images.
    for (int x = 0; x <= ow; ++x) x0[x] = static_cast<int>(static_cast<int64_t>(x) * w / ow);
    RunParallel(static_cast<std::size_t>(oh), DefaultThreads(), [&](std::size_t row) {
        const int y = static_cast<int>(row);
        // The sums belong to one output row and are local to its task; 32 bits hold 255 times more
        // than 16 million source pixels per box.
        std::vector<uint32_t> sum(static_cast<std::size_t>(ow) * un);
        const int ya = static_cast<int>(static_cast<int64_t>(y) * h / oh);
        const int yb = std::max(ya + 1, static_cast<int>(static_cast<int64_t>(y + 1) * h / oh));
        for (int sy = ya; sy < yb; ++sy) {
            const uint8_t* row = rgb.data() + static_cast<std::size_t>(sy) * w * un;
            for (int x = 0; x < ow; ++x)
                for (int sx = x0[x]; sx < std::max(x0[x] + 1, x0[x + 1]); ++sx)
                    for (std::size_t c = 0; c < un; ++c) sum[un * x + c] += row[un * sx + c];
        }
        uint8_t* o = out.data() + static_cast<std::size_t>(y) * ow * un;
        for (int x = 0; x < ow; ++x) {
            // Boxes can differ in size, so each has its own divisor. Adding half of it rounds to
            // nearest: a sum of 14 over 4 pixels gives 16 / 4 = 4, not 3.
            const uint32_t count = static_cast<uint32_t>((yb - ya) * std::max(1, x0[x + 1] - x0[x]));
            for (std::size_t c = 0; c < un; ++c)
                o[un * x + c] = static_cast<uint8_t>((sum[un * x + c] + count / 2) / count);
        }
    });
    return out;
}

// The host's 8-bit RGB or RGBA of a frame, top row first, in bands of rows
// at once: each band is a frame of its own to the encoder.
bool ToPixels8(const hostlib::Frame& f, hostlib::RawPixels pixels, std::vector<uint8_t>& rgb) {
    const hostlib::LayoutInfo* info = hostlib::FindLayout(f.args.layout);
    const int w = f.args.width, h = f.args.height;
    // The bands below point straight into the frame's memory, so its size has to cover every row
    // before any of them is read.
    if (!info || w <= 0 || h <= 0 || f.rowBytes <= 0 ||
        f.bytes < static_cast<std::size_t>(f.rowBytes) * static_cast<std::size_t>(h))
        return false;
    rgb.resize(hostlib::RawFrameBytes(pixels, w, h));
    const std::size_t pixelBytes = pixels == hostlib::RawPixels::RGBA ? 4 : 3;
    constexpr int kBandRows = 64;
    // Rounded up so a short last band is included: 100 rows make two bands, of 64 and 36 rows.
    const int bands = (h + kBandRows - 1) / kBandRows;
    // Atomic because several bands may report failure at once; one failed band fails the whole
    // frame.
    std::atomic<bool> ok{true};
    RunParallel(static_cast<std::size_t>(bands), DefaultThreads(), [&](std::size_t b) {
        const int first = static_cast<int>(b) * kBandRows, rows = std::min(kBandRows, h - first);
        hostlib::Frame band = f;
        band.args.height = rows;
        band.pixels = f.pixels + static_cast<std::size_t>(first) * static_cast<std::size_t>(f.rowBytes);
        band.bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(f.rowBytes);
        // A bottom-up band's rows are the image's rows h - first - rows and on.
        const int imageRow = info->bottomUp ? h - first - rows : first;
        // For 100 bottom-up rows, band 0 holds the lowest 64 and is written from image row 36, and
        // band 1 is written from image row 0.
        uint8_t* out = rgb.data() + static_cast<std::size_t>(imageRow) * static_cast<std::size_t>(w) * pixelBytes;
        if (!hostlib::EncodeRawFrame(band, pixels, out)) ok = false;
    });
    return ok;
}

// The fitted pixels as an 8-bit host frame (bottom row first, as the layout
// has it) for the PNG encoder; opaque where they carry no alpha.
hostlib::Frame PixelFrame(const std::vector<uint8_t>& rgb, int n, int w, int h) {
    hostlib::Frame f;
    f.args.layout = static_cast<uint32_t>(hostlib::Layout::BGRA8U);
    f.args.width = w;
    f.args.height = h;
    f.rowBytes = 4 * w;
    f.bytes = static_cast<std::size_t>(f.rowBytes) * static_cast<std::size_t>(h);
    f.storage = std::shared_ptr<char>(new char[f.bytes], std::default_delete<char[]>());
    f.pixels = f.storage.get();
    f.recycled = false;
    const auto un = static_cast<std::size_t>(n);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * un;
        // Input row 0 is the top of the image and goes to the last row in memory, which gives the
        // bottom-first order.
        auto* out = reinterpret_cast<uint8_t*>(f.pixels) + static_cast<std::size_t>(h - 1 - y) * f.rowBytes;
        for (int x = 0; x < w; ++x, in += un, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = n == 4 ? in[3] : 255;
        }
    }
    return f;
}

// The coverage as grey: a matte as it is, whatever the colour under it.
void AlphaAsGrey(std::vector<uint8_t>& rgba) {
    // Works in place: pixel k is read at byte 4k + 3 and written at 3k to 3k + 2, so a write never
    // reaches an alpha byte still to be read.
    for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) rgba[o] = rgba[o + 1] = rgba[o + 2] = rgba[i + 3];
    rgba.resize(rgba.size() / 4 * 3);
}

} // namespace

bool PreviewPng(hostlib::Clip& clip, const std::vector<uint8_t>& record, int maxWidth, int maxHeight, bool hasAlpha,
                bool alphaAlone, std::string& png, std::string& error) {
    if (alphaAlone && !hasAlpha) {
        error = "this frame has no alpha";
        return false;
    }
    const auto offered = hostlib::OfferedLayouts(clip, record.data());
    if (offered.empty()) {
        error = "the importer offers no layout for these settings";
        return false;
    }
    hostlib::FramePtr frame;
    if (const int32_t r = clip.GetSourceFrame(offered.front(), record.data(), frame); r != 0 || !frame) {
        error = fmt::format("the importer delivers no frame: {} (code {})", hostlib::ResultText(r), r);
        return false;
    }
    const int w = frame->args.width, h = frame->args.height;
    std::vector<uint8_t> pixels;
    if (!ToPixels8(*frame, hasAlpha ? hostlib::RawPixels::RGBA : hostlib::RawPixels::RGB24, pixels)) {
        error = "the frame's layout cannot be shown";
        return false;
    }
    // The pixels are copied out and the size is already taken, so the frame is let go before the
    // fitting and encoding allocate their own buffers.
    frame.reset();
    int n = hasAlpha ? 4 : 3;
    if (alphaAlone) {
        AlphaAsGrey(pixels);
        // The grey pixels have three channels, and the fitting, the frame and the PNG's alpha
        // option all follow this count.
        n = 3;
    }
    int ow = 0, oh = 0;
    const auto fitted = FitPixels(pixels, n, w, h, maxWidth, maxHeight, ow, oh);
    hostlib::ImageOptions options;
    options.pngDepth = 8;
    options.alpha = n == 4;
    png.clear();
    std::string why;
    if (!hostlib::PngInMemory(PixelFrame(fitted, n, ow, oh), options, png, why)) {
        error = "the preview could not be encoded";
        return false;
    }
    return true;
}
