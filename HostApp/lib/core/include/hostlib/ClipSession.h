#pragma once
#include "hostlib/Clip.h"
#include "hostlib/SettingsSidecar.h"

#include <array>
#include <cstdint>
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
    // cannot be read, or its file start check refuses it): the reason in
    // words, and openResult stays -1.
    std::string openMessage;

    bool Opened() const { return openResult == 0; }
    // Why the clip did not open: the host's reason or the importer's answer.
    std::string OpenFailure() const;
};

// What a host refuses of a readable file before handing it to an importer,
// from its first four bytes and its size: the reason, or empty. The importer
// knowledge gives this importer's; a generic host passes none.
using FileStartCheck = std::string (*)(const std::array<uint8_t, 4>& start, int64_t size);

// Why a host does not hand path to an importer: the system's reason it cannot
// be read ("no such file or directory", "is a directory", "permission
// denied"), or what check refuses of a file at least four bytes long. Empty
// when it may be opened.
std::string InputFileProblem(const std::string& path, FileStartCheck check = nullptr);

// settingsPath empty: the clip's own settings file. stored: that file as
// read already, used instead of reading it again.
ClipSession OpenClipSession(std::shared_ptr<Plugin> plugin, const std::string& path,
                            const std::string& settingsPath = {}, const StoredSettings* stored = nullptr,
                            FileStartCheck check = nullptr);

// Saves the clip's current record in its settings file, for a user who saves
// settings; false and a reason when it cannot.
bool StoreClipSettings(ClipSession& session);

} // namespace hostlib
