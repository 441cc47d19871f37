/*
 * Opens a media file through a plug-in together with the settings stored for it, and writes those
 * settings back. OpenClipSession gathers the settings, checks the file, opens the clip and asks
 * for its info, returning early when the check or the open fails. The session it returns records
 * how far that got, and StoreClipSettings later saves whatever block its clip then holds.
 */
#include "hostlib/ClipSession.h"

#include "hostlib/ResultText.h"
#include "hostlib/SettingsSidecar.h"
#include "protocol/ResultCodes.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostlib {
namespace {

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
std::string SystemReason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

std::string InputFileProblem(const std::string& path, FileStartCheck check) {
    // Non-blocking, so a FIFO given by mistake does not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return SystemReason(errno);
    struct stat st {};
    std::string problem;
    std::array<uint8_t, 4> start{};
    // A file shorter than four bytes, or one whose read fails, skips the check and reports no
    // problem, so the verdict falls to the importer.
    if (::fstat(fd, &st) != 0) problem = SystemReason(errno);
    else if (S_ISDIR(st.st_mode)) problem = SystemReason(EISDIR);
    else if (!S_ISREG(st.st_mode)) problem = "not a regular file";
    else if (check && ::pread(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()))
        problem = check(start, static_cast<int64_t>(st.st_size));
    ::close(fd);
    return problem;
}

std::string ClipSession::OpenFailure() const {
    if (!openMessage.empty()) return openMessage;
    return fmt::format("{} (code {})", ResultText(openResult), openResult);
}

ClipSession OpenClipSession(std::shared_ptr<Plugin> plugin, const std::string& path, const std::string& settingsPath,
                            const StoredSettings* stored, FileStartCheck check) {
    ClipSession s;
    s.clip = std::make_unique<Clip>(std::move(plugin));
    s.path = path;
    s.settingsPath = settingsPath.empty() ? SidecarPath(path) : settingsPath;

    // The settings file is read only when the caller supplies no record; `read` must outlive
    // `record`, which then refers to it.
    const StoredSettings read = stored ? StoredSettings{} : ReadStoredSettings(s.settingsPath);
    const StoredSettings& record = stored ? *stored : read;
    s.settingsMessage = record.error;
    switch (record.state) {
    case SidecarState::Missing:
        break;
    case SidecarState::Loaded:
        s.settings = ClipSession::Settings::Loaded;
        // Must precede GetClipInfo, which hands the clip's current block to the plug-in.
        s.clip->SetSettings(record.bytes);
        break;
    case SidecarState::Unreadable:
        s.settings = ClipSession::Settings::Damaged;
        break;
    }

    if (s.openMessage = InputFileProblem(path, check); !s.openMessage.empty()) return s;
    s.openResult = s.clip->Open(path);
    if (!s.Opened()) return s;

    s.clipInfoResult = s.clip->GetClipInfo(s.info);
    // Only a record loaded above can be blamed; otherwise the code just stays in clipInfoResult.
    if (s.clipInfoResult == RES_BAD_SETTINGS && s.settings == ClipSession::Settings::Loaded) {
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
