#include "RgbImage.h"

#include "ModuleHost.h"
#include "ReorderSimd.h"

#include "hostlib/FrameAlpha.h"
#include "hostlib/FrameLevels.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ImageWriter.h"
#include "ShotInput.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace pyhost {
namespace {

// The raw stream's float planes (G, B, R, then A) as pixels R, G, B (A).
void InterleavePlanes(const float* planes, std::size_t area, int channels, float* out) {
    static constexpr int kPlaneOf[] = {2, 0, 1, 3};
    for (int c = 0; c < channels; ++c) {
        const float* plane = planes + static_cast<std::size_t>(kPlaneOf[c]) * area;
        float* to = out + c;
        for (std::size_t i = 0; i < area; ++i) to[i * static_cast<std::size_t>(channels)] = plane[i];
    }
}

// Image rows y0 to y1 (top first) of a frame as a frame of their own, so the
// writers' row code converts a band of the image at a time.
hostlib::Frame Band(const hostlib::Frame& f, int y0, int y1) {
    const bool bottomUp = hostlib::FindLayout(f.args.layout)->bottomUp;
    hostlib::Frame band;
    band.args = f.args;
    band.args.height = y1 - y0;
    band.rowBytes = f.rowBytes;
    const auto firstStored = static_cast<std::size_t>(bottomUp ? f.args.height - y1 : y0);
    band.pixels = f.pixels + firstStored * static_cast<std::size_t>(f.rowBytes);
    band.bytes = static_cast<std::size_t>(band.args.height) * static_cast<std::size_t>(f.rowBytes);
    return band;
}

// Whether the image keeps the frame's samples as they are (float BGRA as
// float, 8-bit BGRA as 8 bits, the writers' rule for those), so that its
// rows are the frame's with the channels reordered.
bool KeepsSamples(const hostlib::Frame& frame, Sample sample) {
    const auto layout = static_cast<hostlib::Layout>(frame.args.layout);
    return (layout == hostlib::Layout::BGRA32F && sample == Sample::Float32) ||
           (layout == hostlib::Layout::BGRA8U && sample == Sample::UInt8);
}

// Whether a float sample's bits are an end of the float range (either sign),
// where the importer keeps the levels its conversion took past that range.
constexpr bool IsFloatRangeEnd(uint32_t bits) { return (bits & 0x7fffffffu) == 0x7f7fffffu; }

// Pixels x0 on of a row, as ReorderRows does them, one at a time; whether a
// float sample of theirs is an end of the float range.
template <class Sample>
bool ReorderTail(const Sample* row, int x0, int width, int channels, Sample* out) {
    unsigned found = 0;
    row += 4 * static_cast<std::size_t>(x0);
    out += static_cast<std::size_t>(x0) * static_cast<std::size_t>(channels);
    for (int x = x0; x < width; ++x, row += 4, out += channels) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
        if (channels == 4) out[3] = row[3];
        if constexpr (sizeof(Sample) == 4)
            found |= IsFloatRangeEnd(row[0]) | IsFloatRangeEnd(row[1]) | IsFloatRangeEnd(row[2]) |
                     IsFloatRangeEnd(row[3]);
    }
    return found != 0;
}

// Image rows y0 to y1 as R, G, B (A) from the frame's B, G, R, A, samples
// copied bit for bit (NaN payloads too), in vectors: several times faster
// than the writers' general row code, which gives the same. For float
// samples, also whether any of the band's is an end of the float range,
// found in the same pass rather than in another over the frame.
template <class Sample>
bool ReorderRows(const hostlib::Frame& frame, int y0, int y1, int channels, Sample* out) {
    const bool bottomUp = hostlib::FindLayout(frame.args.layout)->bottomUp;
    const int width = frame.args.width;
    const std::size_t imageRow = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    bool ends = false;
    for (int y = y0; y < y1; ++y, out += imageRow) {
        const int stored = bottomUp ? frame.args.height - 1 - y : y;
        const auto* row = reinterpret_cast<const Sample*>(frame.pixels + static_cast<std::size_t>(stored) *
                                                                             static_cast<std::size_t>(frame.rowBytes));
        int done = 0;
        if constexpr (sizeof(Sample) == 4) done = simd::ReorderFloatRow(row, width, channels, out, ends);
        else done = simd::ReorderByteRow(row, width, channels, out);
        if (ReorderTail(row, done, width, channels, out)) ends = true;
    }
    return ends;
}

// Encodes image rows y0 to y1 of the frame into the image's rows there;
// `ends` is set when a float sample of theirs is an end of the float range.
bool EncodeBand(const hostlib::Frame& frame, hostlib::RawPixels pixels, int y0, int y1, RgbImage& image,
                std::atomic<bool>& ends) {
    const std::size_t first = static_cast<std::size_t>(y0) * static_cast<std::size_t>(image.width) *
                              static_cast<std::size_t>(image.channels);
    if (KeepsSamples(frame, image.sample)) {
        if (image.sample == Sample::UInt8)
            ReorderRows(frame, y0, y1, image.channels, reinterpret_cast<uint8_t*>(image.pixels.get()) + first);
        else if (ReorderRows(frame, y0, y1, image.channels, reinterpret_cast<uint32_t*>(image.pixels.get()) + first))
            ends = true;
        return true;
    }
    if (image.sample != Sample::Float32) {
        const std::size_t bytes = image.sample == Sample::UInt8 ? 1 : 2;
        const hostlib::Frame band = Band(frame, y0, y1);
        // Read again while the band is still in cache.
        if (hostlib::HoldsFloatRangeEnds(band)) ends = true;
        return hostlib::EncodeRawFrame(band, pixels, reinterpret_cast<uint8_t*>(image.pixels.get()) + first * bytes);
    }
    // Float rows come as planes: one row at a time through a buffer that stays in cache.
    const auto width = static_cast<std::size_t>(image.width);
    std::vector<float> planes(width * static_cast<std::size_t>(image.channels));
    float* out = reinterpret_cast<float*>(image.pixels.get()) + first;
    for (int y = y0; y < y1; ++y, out += planes.size()) {
        if (!hostlib::EncodeRawFrame(Band(frame, y, y + 1), pixels, reinterpret_cast<uint8_t*>(planes.data())))
            return false;
        InterleavePlanes(planes.data(), width, image.channels, out);
    }
    return true;
}

} // namespace

RgbImage ReadRgb(ClipReader& clip, const RgbRequest& request, const std::vector<uint8_t>& record) {
    const bool clipAlpha = ClipHasAlpha(*clip.Report());
    const bool alpha = request.alpha.value_or(clipAlpha);
    const bool isFloat = request.sample == Sample::Float32;
    const hostlib::RawPixels pixels =
        hostlib::RawPixelsFor(request.sample == Sample::UInt8 ? 8 : 16, isFloat, alpha);
    // The layout convert asks for: the one that keeps the image's precision.
    const auto layout =
        hostlib::ChooseLayout(clip.Offered(record), hostlib::RawPrecisionBits(pixels), alpha && clipAlpha);
    if (!layout) throw HostError(std::nullopt, clip.Path() + ": the importer offers no layout this host can read");
    hostlib::FramePtr frame = clip.Frame(*layout, record);
    if (alpha && !clipAlpha) hostlib::MakeOpaque(*frame);

    RgbImage image;
    image.width = frame->args.width;
    image.height = frame->args.height;
    image.channels = alpha ? 4 : 3;
    image.sample = request.sample;
    image.bytes = hostlib::RawFrameBytes(pixels, image.width, image.height);
    // Every byte is written below: no fill first.
    image.pixels = TakeImageMemory(image.bytes);
    // Bands of about 64 rows, on the request's threads.
    const int threads = request.threads > 0 ? request.threads : DefaultThreads();
    const int bands = std::clamp(image.height / 64, 1, 4 * threads);
    std::atomic<bool> failed{false}, ends{false};
    RunParallel(static_cast<std::size_t>(bands), threads, [&](std::size_t b) {
        const auto band = static_cast<int>(b);
        const int y0 = static_cast<int>(static_cast<int64_t>(image.height) * band / bands);
        const int y1 = static_cast<int>(static_cast<int64_t>(image.height) * (band + 1) / bands);
        if (!EncodeBand(*frame, pixels, y0, y1, image, ends)) failed = true;
    });
    if (failed) throw HostError(std::nullopt, clip.Path() + ": the frame's layout cannot be read");
    image.levelsPastFloatRange = ends;
    return image;
}

} // namespace pyhost
