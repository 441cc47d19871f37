#pragma once
// This importer's knowledge, not the host ABI's: the layout of its settings
// record. The host ABI carries the record as opaque bytes; a host reads it
// only to show its values, never to change it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hostlib::importer {

// Stored records keep this layout for good.
struct SettingsRecord {
    int32_t version;
    uint16_t inputBlackPoint;
    uint16_t inputWhitePoint;
    float convertedBlackPoint;
    float convertedWhitePoint;
    float gamma;
    uint16_t highlightRolloff;
    uint8_t logConversion;
    uint8_t fileFormat;
    uint32_t units;
    uint32_t maxCodeValue;
};
static_assert(sizeof(SettingsRecord) == 32);
static_assert(offsetof(SettingsRecord, inputBlackPoint) == 4 && offsetof(SettingsRecord, inputWhitePoint) == 6 &&
              offsetof(SettingsRecord, convertedBlackPoint) == 8 &&
              offsetof(SettingsRecord, convertedWhitePoint) == 12 && offsetof(SettingsRecord, gamma) == 16 &&
              offsetof(SettingsRecord, highlightRolloff) == 20 && offsetof(SettingsRecord, logConversion) == 22 &&
              offsetof(SettingsRecord, fileFormat) == 23 && offsetof(SettingsRecord, units) == 24 &&
              offsetof(SettingsRecord, maxCodeValue) == 28);

// The record's fields; nullopt when the bytes are too few to hold them.
std::optional<SettingsRecord> ReadSettingsRecord(const std::vector<uint8_t>& bytes);

} // namespace hostlib::importer
