#pragma once
// The host side shared by the fuzz targets and the robustness tests: the
// importer loaded as a host loads it, clip files held in memory, alerts
// collected instead of printed.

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

// A folder of this process's own for files a target writes (images, job
// files), removed when the process ends; never in the repository.
const std::string& ScratchFolder();

// Exceptions that reach the importer's outer handler are faults: from the
// first call on, their alert texts are kept here rather than printed.
void CollectAlerts();
std::vector<std::string> TakeAlerts();

// Once per fuzz process, before the first input: frames are converted on
// the requesting thread (no executor threads, so coverage follows the input
// alone), alerts are collected and the importer is loaded.
void PrepareFuzzing();

} // namespace fuzzhost
