#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hostlib {

// A clip's settings record kept beside it, as the record's bytes (an older,
// shorter record keeps its length until the importer upgrades it).
std::string SidecarPath(const std::string& clipPath);

enum class SidecarState { Missing, Loaded, Unreadable };

// Reads a sidecar. A file far larger than any record is not a record; it
// loads as Unreadable with a reason.
SidecarState LoadSidecar(const std::string& sidecarPath, std::vector<uint8_t>& bytes, std::string& error);

// A settings file as read once: a run reads each file it uses before its
// first frame and converts every frame with that, whatever is saved meanwhile.
struct StoredSettings {
    SidecarState state = SidecarState::Missing;
    std::vector<uint8_t> bytes;
    std::string error;

    bool SameRecord(const StoredSettings& other) const { return state == other.state && bytes == other.bytes; }
};

StoredSettings ReadStoredSettings(const std::string& sidecarPath);

bool SaveSidecar(const std::string& sidecarPath, const std::vector<uint8_t>& bytes, std::string& error);

// Held by an edit of a clip's settings from reading them to saving them, so
// two edits at once cannot lose one's changes: an flock on the clip file
// itself, opened read-only, so nothing is made beside the clip. Waits while
// another edit holds it, calling onWait first. Where the clip cannot be
// opened or the file system has no locks, nothing is held and the edit goes
// on (opening the clip then says why).
class SettingsEditLock {
public:
    // waitAtMost: how long to wait for another edit; none waits as long as it takes.
    explicit SettingsEditLock(const std::string& clipPath, const std::function<void()>& onWait = {},
                              std::optional<std::chrono::milliseconds> waitAtMost = std::nullopt);
    ~SettingsEditLock();
    SettingsEditLock(const SettingsEditLock&) = delete;
    SettingsEditLock& operator=(const SettingsEditLock&) = delete;

    bool Held() const { return held_; }
    // Another edit still held it when waitAtMost ran out.
    bool TimedOut() const { return timedOut_; }

private:
    int fd_ = -1;
    bool held_ = false;
    bool timedOut_ = false;
};

} // namespace hostlib
