#pragma once
#include "hostlib/Plugin.h"
#include "hostlib/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostlib {

// What an importer registers, from selector 14 or from its file's resources.
struct FormatInfo {
    std::string displayName;
    std::string shortName;
    std::vector<std::string> extensions;
    uint32_t formatCode = 0;
    uint32_t flags = 0;
};

// Splits a NUL-separated list ending in an empty entry.
std::vector<std::string> SplitExtensionList(const uint8_t* data, std::size_t size);

// Selector 14, index 0; nullopt and the answer when it fails.
std::optional<FormatInfo> DescribeFormat(const Plugin& plugin, int32_t& result);

// What a host lists from the plug-in file alone, without loading it: the
// TYPE, IMPT, TEXT and VERS resources.
struct ResourceInfo {
    std::string pluginKind;   // four-character code of TYPE 1000, e.g. "IMPT"
    std::string fileType;     // four-character code of IMPT 1000, e.g. "DPX@"
    std::vector<std::string> extensions;
    std::vector<std::pair<std::string, std::string>> version;  // VERS 1 lines
};

// nullopt and a reason when the file has no importer resources.
std::optional<ResourceInfo> ResourcesFromFile(const std::string& pluginPath, std::string& error);

} // namespace hostlib
