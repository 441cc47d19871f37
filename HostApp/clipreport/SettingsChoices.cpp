#include "SettingsChoices.h"

#include "hostlib/importer/DialogControls.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using hostlib::dialog::DialogAction;
namespace control = hostlib::importer::control;

const EditableField kFields[] = {
    {"input-black", control::kInputBlack, "The file's code value for black: it becomes the converted black point."},
    {"input-white", control::kInputWhite, "The file's code value for white: it becomes the converted white point."},
    {"converted-black", control::kConvertedBlack, "The output level for the input black point, in the Units below."},
    {"converted-white", control::kConvertedWhite, "The output level for the input white point, in the Units below."},
    {"gamma", control::kGamma,
     "The curve between the two points: 1 keeps it straight, more than 1 brightens the mid-tones."},
    {"rolloff", control::kRolloff,
     "Log only: highlights bend softly into white from this many codes below the input white point."},
    {"log", control::kLogConversion,
     "Reads the codes as printing density, as log film scans are, not as a straight ramp."},
    {"units", control::kUnits, "The scale the converted points are shown and typed in; the settings stay the same."},
};

} // namespace

std::span<const EditableField> EditableFields() { return kFields; }

bool SettingsActions(const std::string& preset, const std::vector<std::string>& sets, bool ok,
                     std::vector<DialogAction>& actions, std::string& error) {
    if (!preset.empty()) actions.push_back(DialogAction::ChooseNamed(control::kPreset, preset));
    std::map<std::string, std::string> values;
    for (const std::string& s : sets) {
        const auto eq = s.find('=');
        const std::string name = s.substr(0, eq);
        const auto* field = std::find_if(std::begin(kFields), std::end(kFields),
                                         [&](const EditableField& f) { return name == f.name; });
        if (eq == std::string::npos || field == std::end(kFields)) {
            error = "--set takes FIELD=VALUE with FIELD one of input-black|input-white|converted-black|"
                    "converted-white|gamma|rolloff|log|units, not " + s;
            return false;
        }
        values[name] = s.substr(eq + 1);
    }
    if (auto it = values.find("units"); it != values.end()) {
        const auto* items = std::begin(control::kUnitsItems);
        const auto* item = std::find(items, std::end(control::kUnitsItems), it->second);
        if (item == std::end(control::kUnitsItems)) {
            error = "units takes 8bpc|16bpc|decimal, not " + it->second;
            return false;
        }
        actions.push_back(DialogAction::ChooseIndex(control::kUnits, static_cast<int32_t>(item - items)));
    }
    for (const auto& f : kFields) {
        auto it = values.find(f.name);
        if (it == values.end() || std::string(f.name) == "units") continue;
        if (std::string(f.name) == "log") {
            if (it->second != "on" && it->second != "off") {
                error = "log takes on|off, not " + it->second;
                return false;
            }
            actions.push_back(DialogAction::SetCheck(f.control, it->second == "on"));
            continue;
        }
        actions.push_back(DialogAction::TypeNumber(f.control, it->second));
    }
    if (ok) actions.push_back(DialogAction::PressOk());
    return true;
}

std::string FieldNameOf(const std::string& refusal) {
    for (const auto& f : kFields)
        if (refusal.rfind(f.control, 0) == 0) return std::string(f.name) + refusal.substr(std::strlen(f.control));
    return refusal;
}
