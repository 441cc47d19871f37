#include "hostlib/ClipSession.h"

#include "hostlib/SettingsSidecar.h"

namespace hostlib {

ClipSession OpenClipSession(std::shared_ptr<Plugin> plugin, const std::string& path, const std::string& settingsPath) {
    ClipSession s;
    s.clip = std::make_unique<Clip>(std::move(plugin));
    s.path = path;
    s.settingsPath = settingsPath.empty() ? SidecarPath(path) : settingsPath;

    std::vector<uint8_t> stored;
    switch (LoadSidecar(s.settingsPath, stored, s.settingsMessage)) {
    case SidecarState::Missing:
        break;
    case SidecarState::Loaded:
        s.settings = ClipSession::Settings::Loaded;
        s.clip->SetSettings(stored);
        break;
    case SidecarState::Unreadable:
        s.settings = ClipSession::Settings::Damaged;
        break;
    }

    s.openResult = s.clip->Open(path);
    if (!s.Opened()) return s;

    s.clipInfoResult = s.clip->GetClipInfo(s.info);
    if (s.clipInfoResult == 37 && s.settings == ClipSession::Settings::Loaded) {
        s.settings = ClipSession::Settings::Damaged;
        s.settingsMessage = "the importer refuses the stored record";
    }
    return s;
}

bool StoreClipSettings(ClipSession& s) {
    std::string error;
    if (SaveSidecar(s.settingsPath, s.clip->SettingsBytes(), error)) {
        s.settings = ClipSession::Settings::Saved;
        return true;
    }
    s.settings = ClipSession::Settings::NotSaved;
    s.settingsMessage = error;
    return false;
}

} // namespace hostlib
