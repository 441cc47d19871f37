#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace farm {

// At most limit + 1 bytes of a regular file (one more than the limit tells a
// file past it), in memory as large as what was read. Opened non-blocking,
// so a named pipe under a job's file name cannot stall status. nullopt and
// a reason for a file that cannot be read or is not a regular file.
std::optional<std::string> ReadLimited(const std::string& path, std::size_t limit, std::string& error);

} // namespace farm
