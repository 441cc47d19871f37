#pragma once
#include "hostlib/Plugin.h"
#include "hostlib/dialog/ScriptedDialogSupplier.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostlib::dialog {

// How a scripted run of the importer's settings dialog ended.
struct SettingsDialogRun {
    int32_t answer = -1;         // selector 38's result code
    std::vector<uint8_t> record;  // the record as the dialog left it (changed only on OK)
    orvui::ui::DialogResult ended = orvui::ui::DialogResult::kOpen;
    bool refused = false;        // an action was refused; refusal says why
    std::string refusal;
    std::string alert;           // the dialog's own refusal (of OK), also in refusal
    std::vector<std::string> alertControls;  // the controls the dialog says that alert is about
};

// Runs the importer's settings dialog (selector 38) on a copy of a clip's
// record with a presenter that plays the actions, and stores nothing: this
// is how a host learns what only the importer knows about its opaque record
// (its presets, their names, how the dialog shows the values). Runs are one
// at a time in the process, as the presenter is a process-wide setting; the
// presenter installed before is put back afterwards.
SettingsDialogRun RunScriptedSettingsDialog(const Plugin& plugin, const std::vector<uint8_t>& record,
                                            std::vector<DialogAction> actions);

// The size of the importer's settings record (selector 38 asked for the
// defaults without a record); 0 when it does not say.
int32_t SettingsRecordSize(const Plugin& plugin);

} // namespace hostlib::dialog
