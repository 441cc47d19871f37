#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzhost {

// Small clips of each kind the importer decodes (DPX filled, packed and
// 16-bit in both byte orders, Cineon), for targets that need a clip
// around another input.
std::vector<std::vector<uint8_t>> SmallClips();

struct SeedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Seed corpora, one set per target folder name ("clip", "settings",
// "sidecar", "layout", "shot", "order", "farm", "forms").
std::vector<SeedFile> SeedFiles(const std::string& target);

} // namespace fuzzhost
