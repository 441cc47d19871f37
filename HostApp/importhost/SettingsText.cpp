#include "SettingsText.h"

#include "ZRTFoundation/StringUtils.h"
#include "hostlib/dialog/SettingsDialogRun.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "protocol/ResultCodes.h"

#include <cstddef>
#include <cstring>
#include <fmt/core.h>
#include <map>
#include <mutex>
#include <optional>

namespace {

// The importer's settings record field by field, for showing its values.
// Stored records keep this layout for good.
struct RecordFields {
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
static_assert(sizeof(RecordFields) == 32);
static_assert(offsetof(RecordFields, inputBlackPoint) == 4 && offsetof(RecordFields, inputWhitePoint) == 6 &&
              offsetof(RecordFields, convertedBlackPoint) == 8 && offsetof(RecordFields, convertedWhitePoint) == 12 &&
              offsetof(RecordFields, gamma) == 16 && offsetof(RecordFields, highlightRolloff) == 20 &&
              offsetof(RecordFields, logConversion) == 22 && offsetof(RecordFields, fileFormat) == 23 &&
              offsetof(RecordFields, units) == 24 && offsetof(RecordFields, maxCodeValue) == 28);

bool AsRecord(const std::vector<uint8_t>& bytes, RecordFields& rec) {
    if (bytes.size() < sizeof rec) return false;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    return true;
}

// What the dialog shows for a record.
struct DialogView {
    std::string preset;
    std::string units;
    std::string convertedBlack;
    std::string convertedWhite;
};

struct Asked {
    std::mutex mutex;
    std::weak_ptr<hostlib::Plugin> importer;
    // Records differ little within a run (a shot shares one), so each is asked once.
    std::map<std::string, std::optional<DialogView>> views;  // by the record's bytes
};

Asked& State() {
    static Asked asked;
    return asked;
}

std::string ChosenItem(orvui::ui::UI_Dialog& dialog, const char* identifier) {
    auto* popup = dynamic_cast<orvui::controls::UI_Popup*>(dialog.FindNode(identifier, true).get());
    if (!popup || popup->GetValue() < 0 || popup->GetValue() >= popup->GetItemCount()) return {};
    return ZRT::MakeStdString(popup->GetItems()[static_cast<std::size_t>(popup->GetValue())]);
}

std::string FieldText(orvui::ui::UI_Dialog& dialog, const char* identifier) {
    auto* edit = dynamic_cast<orvui::controls::UI_NumberEdit*>(dialog.FindNode(identifier, true).get());
    return edit ? edit->FormatValue() : std::string();
}

std::optional<DialogView> AskDialog(const hostlib::Plugin& importer, const std::vector<uint8_t>& record) {
    using hostlib::dialog::DialogAction;
    DialogView view;
    bool seen = false;
    const auto run = hostlib::dialog::RunScriptedSettingsDialog(
        importer, record,
        {DialogAction::Inspect([&](orvui::ui::UI_Dialog& dialog) {
             view = {ChosenItem(dialog, "pmPreset"), ChosenItem(dialog, "pmUnits"),
                     FieldText(dialog, "enConvBlackPoint"), FieldText(dialog, "enConvWhitePoint")};
             seen = true;
         }),
         DialogAction::PressCancel()});
    if (!seen || run.answer != RES_CANCELLED || view.preset.empty()) return std::nullopt;
    return view;
}

std::optional<DialogView> ViewOf(const std::vector<uint8_t>& record) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    auto importer = state.importer.lock();
    if (!importer) return std::nullopt;
    auto [it, added] = state.views.try_emplace(std::string(record.begin(), record.end()));
    if (added) it->second = AskDialog(*importer, record);
    return it->second;
}

} // namespace

void AskSettingsDialogOf(const std::shared_ptr<hostlib::Plugin>& importer) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.importer = importer;
    state.views.clear();
}

std::string PresetNameOf(const std::vector<uint8_t>& record) {
    RecordFields rec;
    if (!AsRecord(record, rec)) return "";
    const auto view = ViewOf(record);
    return view ? view->preset : "";
}

std::string SettingsName(const std::vector<uint8_t>& record) {
    std::string name = PresetNameOf(record);
    return name.empty() ? DescribeSettings(record) : name;
}

std::string DescribeSettings(const std::vector<uint8_t>& record) {
    RecordFields rec;
    if (!AsRecord(record, rec)) return fmt::format("a version-{} record of {} bytes", record.size() >= 4 ? record[0] : 0,
                                                   record.size());
    // The converted points as the dialog shows them, in its units.
    const auto view = ViewOf(record);
    const std::string output = view ? fmt::format("{}..{} in {}", view->convertedBlack, view->convertedWhite, view->units)
                                    : fmt::format("{:.4f}..{:.4f} of full scale", rec.convertedBlackPoint,
                                                  rec.convertedWhitePoint);
    return fmt::format("{}input {}..{}, output {}, gamma {:.4g}, rolloff {}, log {}, max code {}",
                       view ? view->preset + ": " : "", rec.inputBlackPoint, rec.inputWhitePoint, output, rec.gamma,
                       rec.highlightRolloff, rec.logConversion ? "on" : "off", rec.maxCodeValue);
}

Json SettingsToJson(const std::vector<uint8_t>& record) {
    RecordFields rec;
    if (!AsRecord(record, rec)) return Json{{"bytes", record.size()}};
    // Floats widened to double, as the values are; a NaN or infinity prints as null.
    return Json{{"preset", JsonText(PresetNameOf(record))},
                {"version", rec.version},
                {"inputBlackPoint", rec.inputBlackPoint},
                {"inputWhitePoint", rec.inputWhitePoint},
                {"convertedBlackPoint", static_cast<double>(rec.convertedBlackPoint)},
                {"convertedWhitePoint", static_cast<double>(rec.convertedWhitePoint)},
                {"gamma", static_cast<double>(rec.gamma)},
                {"highlightRolloff", rec.highlightRolloff},
                {"logConversion", rec.logConversion != 0},
                {"fileFormat", rec.fileFormat},
                {"units", rec.units},
                {"maxCodeValue", rec.maxCodeValue}};
}

std::string SettingsWarning(const std::vector<uint8_t>& record) {
    RecordFields rec;
    if (!AsRecord(record, rec) || rec.inputBlackPoint < rec.inputWhitePoint) return {};
    return fmt::format("input black {} is not below input white {}: every frame converts to {}", rec.inputBlackPoint,
                       rec.inputWhitePoint,
                       rec.inputBlackPoint == rec.inputWhitePoint ? "a hard threshold" : "flat black");
}
