#pragma once
#include "hostlib/ImageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// What a program reading `convert ... -` needs to know about the stream.

// The frame rate of a clip's stream: selector 52's rate / scale when both are
// non-zero, else the header's frame rate, else 24, assumed; a rate outside 1
// to 1000 fps or not finite is none.
struct StreamRate {
    std::string text;  // as ffmpeg's -r takes it: "30000/1001", "24", "23.5"
    double fps = 24.0;
    bool assumed = false;  // no rate in the file: 24 stands in
};
StreamRate StreamRateOf(int32_t rate, int32_t scale, double headerRate);

// -f rawvideo -pix_fmt rgb48le -s 1920x1080 -r 24
std::vector<std::string> FfmpegInputArgs(hostlib::RawPixels pixels, int width, int height, const StreamRate& rate);

// The other raw layouts `info` names beside the ffmpeg input:
// "--depth 8: rgb24, --float: gbrpf32le", or their alpha forms.
std::string OtherRawPixels(bool alpha);
