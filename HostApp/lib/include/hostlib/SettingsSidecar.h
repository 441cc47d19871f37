#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hostlib {

// A clip's settings record kept beside it, as the record's bytes (an older,
// shorter record keeps its length until the importer upgrades it).
std::string SidecarPath(const std::string& clipPath);

enum class SidecarState { Missing, Loaded, Unreadable };

// Reads a sidecar. A file far larger than any record is not a record; it
// loads as Unreadable with a reason.
SidecarState LoadSidecar(const std::string& sidecarPath, std::vector<uint8_t>& bytes, std::string& error);

bool SaveSidecar(const std::string& sidecarPath, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace hostlib
