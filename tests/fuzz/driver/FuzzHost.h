#pragma once
// The host side shared by the fuzz targets and the robustness tests: the
// importer loaded as a host loads it, clip files held in memory, alerts
// collected instead of printed, and the switch for faults not fixed yet.

#include "hostlib/Plugin.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fuzzhost {

// The built importer, loaded once. IMPORTER_PLUGIN in the environment names
// another build of it; otherwise the one beside the running program, or
// `fallbackPath` when given.
std::shared_ptr<hostlib::Plugin> Importer(const char* fallbackPath = nullptr);

// A file the importer opens by path whose bytes live in memory (a memfd), so
// no input ever lands in the repository or beside a clip.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the whole content; the path stays the same.
    void Assign(std::span<const uint8_t> bytes);
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Exceptions that reach the importer's outer handler are faults: from the
// first call on, their alert texts are kept here rather than printed.
void CollectAlerts();
std::vector<std::string> TakeAlerts();

// Once per fuzz process, before the first input: frames are converted on
// the requesting thread (no executor threads, so coverage follows the input
// alone), alerts are collected and the importer is loaded.
void PrepareFuzzing();

// Faults of the importer found by fuzzing and not fixed yet. While one is
// known, the drivers step around the inputs that show it (and say so); with
// IMPORTER_FUZZ_STRICT=1 in the environment they do not, so a fuzz run or
// test shows the fault. Each fix flips its constant and the checks for it
// come on everywhere.
struct KnownFaults {
    // Fixed: a frame request sized its band buffer from the header, not from
    // the file (tests/data/bad/eol-padding-bomb*); frames are now asked of
    // every input.
    bool framesSizedFromHeader = false;
    // Selectors 27 and 47 read a whole record from the block they are handed:
    // the host protocol gives them only the 32-byte record that selector 37
    // left (a size check would ask GetPtrSize about memory a host may keep
    // outside NewPtr). A host that hands them a shorter block
    // (tests/data/bad/short-settings-block.dpxsettings) breaks the protocol,
    // so the driver hands them only blocks a record long.
    bool shortSettingsBlocks = true;
};
const KnownFaults& Known();

} // namespace fuzzhost
