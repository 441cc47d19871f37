#include "hostlib/importer/SettingsRecord.h"

#include <cstring>

namespace hostlib::importer {

std::optional<SettingsRecord> ReadSettingsRecord(const std::vector<uint8_t>& bytes) {
    SettingsRecord rec;
    if (bytes.size() < sizeof rec) return std::nullopt;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    return rec;
}

} // namespace hostlib::importer
