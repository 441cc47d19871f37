/*
 * Answers questions about a settings record by running the importer's own settings dialog from a
 * script and reading or pressing its controls. Both methods hold their own mutex for the whole
 * run, give up when the plugin is gone, and look in a cache keyed by the record's bytes before
 * they start a dialog. One reads the shown values and cancels; the other chooses a preset, presses
 * OK and keeps the record that comes out.
 */
#include "hostlib/importer/DialogAnswers.h"

#include "hostlib/dialog/SettingsDialogRun.h"
#include "hostlib/importer/DialogControls.h"

#include "ZRTFoundation/StringUtils.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "protocol/ResultCodes.h"

namespace hostlib::importer {
namespace {

using hostlib::dialog::DialogAction;

std::string ChosenItem(orvui::ui::UI_Dialog& dialog, const char* identifier) {
    auto* popup = dynamic_cast<orvui::controls::UI_Popup*>(dialog.FindNode(identifier, true).get());
    if (!popup || popup->GetValue() < 0 || popup->GetValue() >= popup->GetItemCount()) return {};
    return ZRT::MakeStdString(popup->GetItems()[static_cast<std::size_t>(popup->GetValue())]);
}

std::string FieldText(orvui::ui::UI_Dialog& dialog, const char* identifier) {
    auto* edit = dynamic_cast<orvui::controls::UI_NumberEdit*>(dialog.FindNode(identifier, true).get());
    return edit ? edit->FormatValue() : std::string();
}

// Looked at, then cancelled.
std::optional<DialogView> AskDialog(const Plugin& importer, const std::vector<uint8_t>& record) {
    DialogView view;
    bool seen = false;
    const auto run = hostlib::dialog::RunScriptedSettingsDialog(
        importer, record,
        {DialogAction::Inspect([&](orvui::ui::UI_Dialog& dialog) {
             view = {ChosenItem(dialog, control::kPreset), ChosenItem(dialog, control::kUnits),
                     FieldText(dialog, control::kConvertedBlack), FieldText(dialog, control::kConvertedWhite)};
             seen = true;
         }),
         DialogAction::PressCancel()});
    // The view counts only if the script reached the dialog and the run then ended as cancelled.
    // ChosenItem gives an empty preset for a missing popup or an index out of range, which voids
    // the view; the other three texts may be empty.
    if (!seen || run.answer != RES_CANCELLED || view.preset.empty()) return std::nullopt;
    return view;
}

} // namespace

std::optional<DialogView> DialogAnswers::ViewOf(const std::vector<uint8_t>& record) {
    std::lock_guard lock(viewsMutex_);
    const auto importer = importer_.lock();
    if (!importer) return std::nullopt;
    // The entry goes in before the dialog runs, so a run that fails leaves nullopt there and later
    // calls with the same bytes get that without another run.
    auto [it, added] = views_.try_emplace(std::string(record.begin(), record.end()));
    if (added) it->second = AskDialog(*importer, record);
    return it->second;
}

std::optional<std::vector<uint8_t>> DialogAnswers::RecordWithPreset(const std::vector<uint8_t>& record,
                                                                    const std::string& preset) {
    std::lock_guard lock(presetsMutex_);
    const auto importer = importer_.lock();
    if (!importer) return std::nullopt;
    auto [it, added] = presets_.try_emplace({std::string(record.begin(), record.end()), preset});
    if (!added) return it->second;
    // Checked after the entry is made, so a record of the wrong size is remembered as having no
    // answer.
    if (static_cast<int32_t>(record.size()) != hostlib::dialog::SettingsRecordSize(*importer)) return std::nullopt;
    // Chosen anew, so a preset the record already matches is put in whole too.
    auto run = hostlib::dialog::RunScriptedSettingsDialog(
        *importer, record, {DialogAction::ChooseNamed(control::kPreset, preset, true), DialogAction::PressOk()});
    // Both the importer's answer and the way the dialog closed must agree; otherwise the entry
    // stays nullopt.
    if (run.answer == 0 && run.ended == orvui::ui::DialogResult::kOk) it->second = std::move(run.record);
    return it->second;
}

} // namespace hostlib::importer
