#pragma once
#include "hostlib/dialog/SettingsDialogRun.h"

#include <string>
#include <vector>

namespace pyhost {

// HostError (without a code unless the importer answered one) when a run of
// the dialog did not end with the choices taken and OK, in importhost's words
// for clip; `after` ends the dialog's own refusal.
void ThrowIfRefused(const hostlib::dialog::SettingsDialogRun& run, const std::string& clip, const char* after = "");

// Stores a clip's settings as `importhost settings CLIP --preset P --set
// FIELD=VALUE... --ok` does: the choices played into the importer's dialog
// with OK, the record saved atomically beside the clip, while holding the
// clip's edit lock (another edit going on is waited for). Throws HostError
// (no code for choices the dialog refuses) and stores nothing when it cannot.
void StoreSettings(const std::string& clip, const std::string& preset, const std::vector<std::string>& sets);

} // namespace pyhost
