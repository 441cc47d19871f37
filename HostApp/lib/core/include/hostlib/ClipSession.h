#pragma once
#include "hostlib/Clip.h"
#include "hostlib/SettingsSidecar.h"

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

    // Set when the host refuses the file before asking the importer (it
    // cannot be read, or is too short for its format's header): the reason in
    // words, and openResult stays -1.
    std::string openMessage;

    bool Opened() const { return openResult == 0; }
    // Why the clip did not open: the host's reason or the importer's answer.
    std::string OpenFailure() const;
};

// Why a host does not hand path to an importer: the system's reason it cannot
// be read ("no such file or directory", "is a directory", "permission
// denied"), or a file shorter than its format's generic header (1664 bytes
// for DPX, 1024 for Cineon). Empty when it may be opened.
std::string InputFileProblem(const std::string& path);

// settingsPath empty: the clip's own settings file. stored: that file as
// read already, used instead of reading it again.
ClipSession OpenClipSession(std::shared_ptr<Plugin> plugin, const std::string& path,
                            const std::string& settingsPath = {}, const StoredSettings* stored = nullptr);

// Saves the clip's current record in its settings file, for a user who saves
// settings; false and a reason when it cannot.
bool StoreClipSettings(ClipSession& session);

} // namespace hostlib
