#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace farm {

enum class RecordState { Missing, Hashed, Unreadable };

// The SHA-256 of a settings record, in lower-case hex as sha256sum prints
// it, so the job's script can check it with that tool on any node.
RecordState HashRecord(const std::string& path, std::string& hex, std::string& error);

// The same of a record read already; empty if it cannot be computed.
std::string HashBytes(const std::vector<uint8_t>& bytes);

} // namespace farm
