#pragma once
#include "hostlib/Clip.h"

#include <memory>
#include <string>

namespace hostlib {

// A clip opened as a host opens it: its stored settings handed in, then
// selectors 39 and 37. The record the importer creates, upgrades or
// completes lives in memory for the run; only StoreClipSettings, when the
// user saves, writes it.
struct ClipSession {
    std::unique_ptr<Clip> clip;
    std::string path;
    std::string settingsPath;
    int32_t openResult = -1;
    int32_t clipInfoResult = -1;
    ClipInfoRecord info;

    // Damaged: the settings file cannot be read as a record, or the importer
    // refuses the record (37); either way the file is left as it is.
    enum class Settings { Missing, Loaded, Damaged, Saved, NotSaved } settings = Settings::Missing;
    std::string settingsMessage;  // why a settings file could not be read, used or written

    bool Opened() const { return openResult == 0; }
};

// settingsPath empty: the clip's own settings file.
ClipSession OpenClipSession(std::shared_ptr<Plugin> plugin, const std::string& path,
                            const std::string& settingsPath = {});

// Saves the clip's current record in its settings file, for a user who saves
// settings; false and a reason when it cannot.
bool StoreClipSettings(ClipSession& session);

} // namespace hostlib
