#include "RgbImage.h"

#include "ModuleHost.h"

#include "hostlib/FrameAlpha.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ImageWriter.h"

#include <memory>

namespace pyhost {
namespace {

// The raw stream's float planes (G, B, R, then A) as pixels R, G, B (A).
void InterleavePlanes(const float* planes, int width, int height, int channels, float* out) {
    static constexpr int kPlaneOf[] = {2, 0, 1, 3};
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (int c = 0; c < channels; ++c) {
        const float* plane = planes + static_cast<std::size_t>(kPlaneOf[c]) * area;
        float* to = out + c;
        for (std::size_t i = 0; i < area; ++i) to[i * static_cast<std::size_t>(channels)] = plane[i];
    }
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
    image.pixels = std::make_unique_for_overwrite<std::byte[]>(image.bytes);
    if (!isFloat) {
        if (!hostlib::EncodeRawFrame(*frame, pixels, reinterpret_cast<uint8_t*>(image.pixels.get())))
            throw HostError(std::nullopt, clip.Path() + ": the frame's layout cannot be read");
        return image;
    }
    auto planes = std::make_unique_for_overwrite<float[]>(image.bytes / sizeof(float));
    if (!hostlib::EncodeRawFrame(*frame, pixels, reinterpret_cast<uint8_t*>(planes.get())))
        throw HostError(std::nullopt, clip.Path() + ": the frame's layout cannot be read");
    frame.reset();
    InterleavePlanes(planes.get(), image.width, image.height, image.channels,
                     reinterpret_cast<float*>(image.pixels.get()));
    return image;
}

} // namespace pyhost
