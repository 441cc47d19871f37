#pragma once
// A clip opened as importhost opens this importer's files: the host refuses
// a file too short for its format's header before asking the importer.
#include "hostlib/ClipSession.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace hostlib::importer {

// A DPX file shorter than its generic header (1664 bytes) or a Cineon file
// shorter than its own (1024): the reason in words. Empty for anything else,
// other formats included: the importer answers for those.
std::string ShortHeaderProblem(const std::array<uint8_t, 4>& start, int64_t size);

// hostlib::OpenClipSession with ShortHeaderProblem as the file check.
ClipSession OpenClipSession(std::shared_ptr<Plugin> plugin, const std::string& path,
                            const std::string& settingsPath = {}, const StoredSettings* stored = nullptr);

} // namespace hostlib::importer
