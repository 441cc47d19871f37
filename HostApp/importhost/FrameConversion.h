#pragma once
#include "hostlib/ClipSession.h"
#include "hostlib/ImageWriter.h"

#include <optional>
#include <string>

struct ConversionOptions {
    std::string layout;  // empty: the importer's first offered layout that suits the output
    std::string preset;  // empty: the clip's stored settings
    bool half = false;
};

// Preset rows by their command-line names; nullopt for an unknown name.
std::optional<int> PresetRowByName(const std::string& name);

struct ConversionResult {
    bool ok = false;
    std::string message;  // the reason, in words and with the importer's code
};

// Opens one clip, requests its frame and writes it as an image.
// settingsPath and storeSettings as for hostlib::OpenClipSession.
ConversionResult ConvertFrame(std::shared_ptr<hostlib::Plugin> plugin, const std::string& input,
                              const std::string& output, const ConversionOptions& options,
                              const std::string& settingsPath = {}, bool storeSettings = true);
