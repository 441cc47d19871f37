#pragma once
#include "Json.h"
#include "hostlib/FormatInfo.h"

#include <cstdint>
#include <optional>
#include <string>

// What `importhost formats` tells of an importer: its file's resources and
// its answer to the format-description selector.
struct FormatReport {
    std::string importer;  // the plug-in file
    std::optional<hostlib::ResourceInfo> resources;
    std::string resourcesError;  // why there are none
    std::optional<hostlib::FormatInfo> format;
    int32_t formatResult = 0;  // selector 14's answer when it describes none
};

FormatReport InspectFormats(const std::string& pluginPath, const hostlib::Plugin& plugin);
Json FormatReportToJson(const FormatReport& r);
