#pragma once
// Drives one clip through the importer's entry point as a host does and
// checks what a host may rely on, whatever the file or record holds: every
// call answers a result code, raises no alert and hands out no frame on
// failure; a frame has the clip's size, every pixel written, the row padding
// untouched and a size the file can justify.

#include "hostlib/Plugin.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzzhost {

inline constexpr uint32_t kAllLayouts[] = {0x78726762, 0x78724742, 0x78726742, 0x31424752};

struct FrameOutcome {
    uint32_t layout = 0;
    bool withRecord = false;
    int32_t result = -1;
};

struct DriveReport {
    int32_t open = -1;
    int32_t clipInfo = -1;
    int32_t timecode = -1;
    std::vector<uint32_t> offered;  // selector 27 with the clip's record
    std::vector<FrameOutcome> frames;
    std::vector<std::string> faults;

    bool Clean() const { return faults.empty(); }
    std::string Faults() const;
};

struct DriveOptions {
    // Frame requests (47) in all four layouts, with the clip's record and
    // without one. Off: open, clip description, time code, pixel formats.
    bool frames = true;
    // Handed to clip description as the record the host stored with the
    // clip (a block of exactly that many bytes); none: the importer makes one.
    std::optional<std::vector<uint8_t>> storedRecord;
    // Also selector 38 with defaultsOnly on the clip's record.
    bool settingsDefaults = false;
};

// Single-threaded per process: it sets the host's frame poison and creator
// hook for the duration of the call.
DriveReport DriveClip(const std::shared_ptr<hostlib::Plugin>& plugin, std::span<const uint8_t> file, const DriveOptions& options);

// The largest host frame a file of this size justifies: every layout holds a
// pixel in at most 16 bytes, a file at least 30 bits, plus a padded row each.
std::size_t FrameByteLimit(std::size_t fileSize);

// Aborts with the report's faults, so a fuzzer keeps the input.
void AbortOnFaults(const DriveReport& report);

} // namespace fuzzhost
