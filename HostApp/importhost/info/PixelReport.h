#pragma once
#include "ClipReport.h"
#include "hostlib/importer/FileSamples.h"
#include "Json.h"

#include <optional>
#include <string>
#include <vector>

// info --stats: each channel's minimum, maximum and mean over the frame the
// importer delivers under the clip's settings, on the 0..1 scale of a float
// image, in the most precise layout the clip offers; alpha too for a clip
// that has it.
struct FrameStats {
    std::string error;  // set when the frame could not be had
    std::string layout;
    struct Channel {
        double min = 0, max = 0, mean = 0;
    } channels[4];  // R, G, B, and A for a clip with alpha
    int count = 3;  // channels measured
};
FrameStats MeasureFrame(std::shared_ptr<hostlib::Plugin> plugin, hostlib::importer::DialogAnswers& answers,
                        const ClipReport& clip);
void PrintFrameStats(const FrameStats& s);
Json FrameStatsToJson(const FrameStats& s);

// info --pixel X,Y (from the picture's top-left; the file's first row is y
// 0): the file's code values there, read by the host from the file, and what
// each layout the clip offers delivers there.
struct PixelProbe {
    int x = 0, y = 0;
    std::string error;  // the pixel is outside the picture, or the clip cannot be read
    hostlib::importer::FileCodes file;  // the file's samples there, or why they could not be read
    struct Delivered {
        std::string layout;
        std::string error;         // the request failed
        std::vector<double> values;  // R, G, B and A when the layout has it, on the layout's own scale
        bool isFloat = false;
    };
    std::vector<Delivered> layouts;
};
// "X,Y" with whole numbers of 0 or more; false for anything else.
bool ParsePixel(const std::string& text, int& x, int& y);
PixelProbe ProbePixel(std::shared_ptr<hostlib::Plugin> plugin, const ClipReport& clip, int x, int y);
void PrintPixelProbe(const PixelProbe& p);
Json PixelProbeToJson(const PixelProbe& p);
