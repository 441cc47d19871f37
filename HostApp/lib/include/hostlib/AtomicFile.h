#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostlib {

// Writes a file so that its final name only ever names a whole file: the
// bytes go to a temporary file in the same folder, which is flushed to disk
// and renamed over the final name. False and a reason on failure; no
// temporary is left behind, and the reason names the final file, never the
// temporary.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// The same for writers that need a path (image libraries): write(tempPath)
// fills the temporary file and answers false with a reason to abandon it.
bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const std::string& tempPath, std::string& error)>& write,
                         std::string& error);

// Temporary names carry this mark, so an interrupted run's leftovers can be
// recognised (and are never taken for finished files).
inline constexpr const char* kTempMark = ".partial-";

} // namespace hostlib
