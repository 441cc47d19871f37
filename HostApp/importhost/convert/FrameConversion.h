#pragma once
#include "hostlib/ClipSession.h"
#include "hostlib/ImageWriter.h"
#include "hostlib/importer/DialogAnswers.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ConversionOptions {
    std::string layout;  // empty: the offered layout that keeps the output's precision
    std::string preset;  // empty: the clip's stored settings; else a preset of the dialog, by its command-line name
    int depth = 0;       // PNG bits per sample, 8 or 16; 0: 16
    bool half = false;   // EXR with half channels instead of float
    hostlib::ExrCompression compression;  // EXR
    bool keepExisting = false;  // never replace an image already there (--no-clobber)
    // RGBA output: the clip's alpha, or opaque for a clip without (a frame
    // of a shot that has alpha elsewhere).
    bool alpha = false;
};

// Where a frame goes instead of an image file (a raw stream): the precision
// it keeps, which picks the layout as an image's does, and what takes the
// frame (false and a reason when it cannot).
struct FrameSink {
    int precisionBits = 0;
    std::function<bool(const hostlib::Frame& frame, std::string& error)> take;
};

struct ConversionResult {
    bool ok = false;
    std::string message;  // the reason, in words and with the importer's code
    std::vector<uint8_t> settings;  // the clip's record as it was read, once the clip is described
    // The frame came in float and held levels its conversion took past the
    // float range, which the importer keeps at the range's ends.
    bool levelsPastFloatRange = false;
};

// Opens one clip, requests its frame and writes it as an image, or hands it
// to sink (output then unused). settingsPath and stored as for
// hostlib::importer::OpenClipSession; nothing is stored. A preset is put into the
// record by the importer's dialog, through the command's answers.
ConversionResult ConvertFrame(std::shared_ptr<hostlib::Plugin> plugin, hostlib::importer::DialogAnswers& answers,
                              const std::string& input, const std::string& output, const ConversionOptions& options,
                              const std::string& settingsPath = {}, const FrameSink* sink = nullptr,
                              const hostlib::StoredSettings* stored = nullptr);
