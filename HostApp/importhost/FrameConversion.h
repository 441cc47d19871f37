#pragma once
#include "hostlib/ClipSession.h"
#include "hostlib/ImageWriter.h"

#include <optional>
#include <string>
#include <vector>

struct ConversionOptions {
    std::string layout;  // empty: the offered layout that keeps the output's precision
    std::string preset;  // empty: the clip's stored settings
    int depth = 0;       // PNG bits per sample, 8 or 16; 0: 16
    bool half = false;   // EXR with half channels instead of float
};

// Preset rows by their command-line names; nullopt for an unknown name.
std::optional<int> PresetRowByName(const std::string& name);

struct ConversionResult {
    bool ok = false;
    std::string message;  // the reason, in words and with the importer's code
    std::vector<uint8_t> settings;  // the clip's record as it was read, once the clip is described
};

// Opens one clip, requests its frame and writes it as an image.
// settingsPath as for hostlib::OpenClipSession; nothing is stored.
ConversionResult ConvertFrame(std::shared_ptr<hostlib::Plugin> plugin, const std::string& input,
                              const std::string& output, const ConversionOptions& options,
                              const std::string& settingsPath = {});
