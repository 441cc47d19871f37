#pragma once
#include "ClipDrive.h"
#include "FuzzHost.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace robustness {

// The built importer, as every host loads it.
inline std::shared_ptr<hostlib::Plugin> Importer() { return fuzzhost::Importer(IMPORTER_PLUGIN_PATH); }

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process's peak resident memory since the last ResetPeakRss, in MB.
inline long PeakRssMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Lowers the peak to the present size, so each input is measured on its own.
inline void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// No input may raise the process's peak memory by more than this: a clip of
// a few hundred KB justifies a few MB of frames and buffers.
inline constexpr long kPeakGrowthMb = 256;

// Drives one input and records every fault and any jump in peak memory.
inline fuzzhost::DriveReport Drive(std::span<const uint8_t> file, const fuzzhost::DriveOptions& options,
                                   const std::string& label) {
    ResetPeakRss();
    const long before = PeakRssMb();
    fuzzhost::DriveReport report = fuzzhost::DriveClip(Importer(), file, options);
    const long growth = PeakRssMb() - before;
    EXPECT_TRUE(report.Clean()) << label << ":\n" << report.Faults();
    EXPECT_LT(growth, kPeakGrowthMb) << label << ": peak memory grew by " << growth << " MB";
    return report;
}

} // namespace robustness
