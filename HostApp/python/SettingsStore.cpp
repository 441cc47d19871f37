#include "SettingsStore.h"

#include "ModuleHost.h"
#include "SettingsChoices.h"

#include "hostlib/importer/ClipOpening.h"
#include "hostlib/ResultText.h"
#include "hostlib/SettingsSidecar.h"
#include "hostlib/SidecarSnapshot.h"
#include "hostlib/dialog/SettingsDialogRun.h"
#include "protocol/ResultCodes.h"

#include <fmt/core.h>

namespace pyhost {
namespace {

// Whether the record can be edited, as the settings command checks it.
void CheckRecord(const hostlib::ClipSession& s) {
    if (!s.Opened()) throw HostError(s.openResult >= 0 ? std::optional<int32_t>(s.openResult) : std::nullopt,
                                     s.path + ": " + s.OpenFailure());
    if (s.settings == hostlib::ClipSession::Settings::Damaged)
        throw HostError(RES_BAD_SETTINGS, fmt::format("{}: the stored settings are damaged ({}); settings --reset "
                                                      "replaces them", s.path, s.settingsMessage));
    if (!s.clip->Settings())
        throw HostError(s.clipInfoResult,
                        fmt::format("{}: the importer made no settings record (code {})", s.path, s.clipInfoResult));
    if (s.clipInfoResult != 0)
        throw HostError(s.clipInfoResult, fmt::format("{}: the importer cannot decode it: {} (code {}); no settings "
                                                      "stored", s.path, hostlib::ResultText(s.clipInfoResult),
                                                      s.clipInfoResult));
}

} // namespace

void ThrowIfRefused(const hostlib::dialog::SettingsDialogRun& run, const std::string& clip, const char* after) {
    if (!run.alert.empty()) throw HostError(std::nullopt, fmt::format("{}: OK refused: {}{}", clip, run.alert, after));
    if (run.refused) throw HostError(std::nullopt, clip + ": " + FieldNameOf(run.refusal));
    if (run.answer != 0)
        throw HostError(run.answer, fmt::format("{}: the dialog failed: {} (code {})", clip,
                                                hostlib::ResultText(run.answer), run.answer));
    if (run.ended != orvui::ui::DialogResult::kOk) throw HostError(std::nullopt, clip + ": the dialog closed without OK");
}

void StoreSettings(const std::string& clip, const std::string& preset, const std::vector<std::string>& sets) {
    std::vector<hostlib::dialog::DialogAction> actions;
    std::string error;
    if (!SettingsActions(preset, sets, true, actions, error)) throw UsageError(error);
    CheckReadable(clip);
    const auto plugin = Importer();
    const hostlib::SettingsEditLock editLock(clip);
    const hostlib::SidecarSnapshot read = hostlib::TakeSidecarSnapshot(hostlib::SidecarPath(clip));
    auto s = hostlib::importer::OpenClipSession(plugin, clip);
    CheckRecord(s);
    const auto run = hostlib::dialog::RunScriptedSettingsDialog(*plugin, s.clip->SettingsBytes(), std::move(actions));
    ThrowIfRefused(run, clip, " Nothing stored.");
    s.clip->SetSettings(run.record);
    // Another edit's save since this one read the file stands.
    if (!(hostlib::TakeSidecarSnapshot(s.settingsPath) == read))
        throw HostError(std::nullopt, fmt::format("{}: the settings file {} changed since it was read; nothing "
                                                  "stored, so that change is kept", clip, s.settingsPath));
    if (!hostlib::StoreClipSettings(s))
        throw HostError(std::nullopt, fmt::format("{}: the settings could not be saved: {}", clip, s.settingsMessage));
}

} // namespace pyhost
