#include "StreamFormat.h"

#include "hostlib/importer/HeaderPeek.h"

#include <fmt/core.h>

StreamRate StreamRateOf(int32_t rate, int32_t scale, double headerRate) {
    StreamRate r;
    if (rate != 0 && scale != 0 && (rate > 0) == (scale > 0) &&
        hostlib::importer::IsFrameRate(static_cast<double>(rate) / scale)) {
        r.text = scale == 1 ? std::to_string(rate) : fmt::format("{}/{}", rate, scale);
        r.fps = static_cast<double>(rate) / scale;
    } else if (hostlib::importer::IsFrameRate(headerRate)) {
        r.text = fmt::format("{}", static_cast<float>(headerRate));
        r.fps = headerRate;
    } else {
        r.text = "24";
        r.assumed = true;
    }
    return r;
}

std::vector<std::string> FfmpegInputArgs(hostlib::RawPixels pixels, int width, int height, const StreamRate& rate) {
    return {"-f", "rawvideo", "-pix_fmt", hostlib::RawPixelsName(pixels), "-s", fmt::format("{}x{}", width, height),
            "-r", rate.text};
}

std::string OtherRawPixels(bool alpha) {
    return fmt::format("--depth 8: {}, --float: {}", hostlib::RawPixelsName(hostlib::RawPixelsFor(8, false, alpha)),
                       hostlib::RawPixelsName(hostlib::RawPixelsFor(16, true, alpha)));
}
