#include "SettingsText.h"

#include "ZRTFoundation/StringUtils.h"
#include "orvcore/config/Localizer.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <cstring>
#include <fmt/core.h>

namespace {

bool AsRecord(const std::vector<uint8_t>& bytes, ImporterDPXPrefsRec& rec) {
    if (bytes.size() < sizeof rec) return false;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    return true;
}

std::string Label(const char* key) { return ZRT::MakeStdString(orvcore::config::Localizer::Get().Lookup(key)); }

} // namespace

std::string PresetNameOf(const std::vector<uint8_t>& record) {
    ImporterDPXPrefsRec rec;
    if (!AsRecord(record, rec)) return "";
    if (auto row = MatchPreset(rec)) return Label(kPresets[static_cast<std::size_t>(*row)].labelKey);
    return Label(kCustomLabelKey);
}

std::string SettingsName(const std::vector<uint8_t>& record) {
    std::string name = PresetNameOf(record);
    return name.empty() ? DescribeSettings(record) : name;
}

std::string DescribeSettings(const std::vector<uint8_t>& record) {
    ImporterDPXPrefsRec rec;
    if (!AsRecord(record, rec)) return fmt::format("a version-{} record of {} bytes", record.size() >= 4 ? record[0] : 0,
                                                   record.size());
    return fmt::format("{}: input {}..{}, output {:.4f}..{:.4f}, gamma {:.4g}, rolloff {}, log {}, max code {}",
                       PresetNameOf(record), rec.inputBlackPoint, rec.inputWhitePoint, rec.convertedBlackPoint,
                       rec.convertedWhitePoint, rec.gamma, rec.highlightRolloff, rec.logConversion ? "on" : "off",
                       rec.maxCodeValue);
}

void SettingsToJson(Json& json, const std::vector<uint8_t>& record) {
    ImporterDPXPrefsRec rec;
    if (!AsRecord(record, rec)) {
        json.BeginObject().Key("bytes").Int(static_cast<int64_t>(record.size())).EndObject();
        return;
    }
    json.BeginObject()
        .Key("preset").String(PresetNameOf(record))
        .Key("version").Int(rec.version)
        .Key("inputBlackPoint").Int(rec.inputBlackPoint)
        .Key("inputWhitePoint").Int(rec.inputWhitePoint)
        .Key("convertedBlackPoint").Number(rec.convertedBlackPoint)
        .Key("convertedWhitePoint").Number(rec.convertedWhitePoint)
        .Key("gamma").Number(rec.gamma)
        .Key("highlightRolloff").Int(rec.highlightRolloff)
        .Key("logConversion").Bool(rec.logConversion != 0)
        .Key("fileFormat").Int(rec.fileFormat)
        .Key("units").Int(rec.units)
        .Key("maxCodeValue").Int(rec.maxCodeValue)
        .EndObject();
}
