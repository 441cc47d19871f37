#pragma once
#include "hostlib/Clip.h"

#include <memory>
#include <string>

namespace hostlib {

// A clip opened as a host opens it: its stored settings handed in, then
// selectors 39 and 37, and the settings stored again when clip description
// created, moved or completed them.
struct ClipSession {
    std::unique_ptr<Clip> clip;
    std::string path;
    std::string settingsPath;
    int32_t openResult = -1;
    int32_t clipInfoResult = -1;
    ClipInfoRecord info;

    enum class Settings { Missing, Loaded, Damaged, Saved, NotSaved } settings = Settings::Missing;
    std::string settingsMessage;  // why a sidecar could not be read or written

    bool Opened() const { return openResult == 0; }
};

// settingsPath empty: the clip's own sidecar. With store false the record is
// used as it is and never written back (frames of a shot that share the
// first frame's record).
ClipSession OpenClipSession(std::shared_ptr<Plugin> plugin, const std::string& path,
                            const std::string& settingsPath = {}, bool store = true);

// Stores the clip's current record in its sidecar; false and a reason when it cannot.
bool StoreClipSettings(ClipSession& session);

} // namespace hostlib
