/*
 * Reads and saves the settings record kept beside a clip, and offers a lock for those who edit it.
 * LoadSidecar separates a missing record from one that cannot be used and hands over bytes only
 * when it reports Loaded. Saving goes through WriteFileAtomically. Neither loading nor saving
 * takes the SettingsEditLock, so a caller that reads, changes and writes back must hold it across
 * the whole sequence.
 */
#include "hostlib/SettingsSidecar.h"

#include "hostlib/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hostlib {

namespace {

constexpr std::size_t kLargestRecord = 4096;

// Closes the descriptor on every return path of LoadSidecar. Copying is barred because two owners
// would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

private:
    int fd_;
};

} // namespace

std::string SidecarPath(const std::string& clipPath) { return clipPath + ".dpxsettings"; }

SidecarState LoadSidecar(const std::string& sidecarPath, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    // Non-blocking, so a FIFO under the name cannot stall the clip.
    const int fd = ::open(sidecarPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return SidecarState::Missing;
        error = std::strerror(errno);
        return SidecarState::Unreadable;
    }
    const FileDescriptor file(fd);
    struct stat st {};
    // Asks about the open descriptor, not the path, so the type and size belong to the very file
    // that is read below.
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        return SidecarState::Unreadable;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "a folder, not a settings file";
        return SidecarState::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return SidecarState::Unreadable;
    }
    // One byte past the largest record tells a file that grew while read from one that fits.
    bytes.resize(static_cast<std::size_t>(std::min<off_t>(st.st_size, kLargestRecord)) + 1);
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it repeats until the buffer is full or the
    // file ends.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            bytes.clear();
            return SidecarState::Unreadable;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    // A file of 5000 bytes gets a buffer of 4097; filling it makes got exceed 4096, and the record
    // is refused without reading the rest.
    if (got > kLargestRecord) {
        error = "too large to be a settings record";
        bytes.clear();
        return SidecarState::Unreadable;
    }
    return SidecarState::Loaded;
}

StoredSettings ReadStoredSettings(const std::string& sidecarPath) {
    StoredSettings s;
    s.state = LoadSidecar(sidecarPath, s.bytes, s.error);
    return s;
}

// Locks the clip itself, so editors exclude each other even before a sidecar exists. flock is
// advisory and binds only those who also ask for it. Nothing is thrown: a failure leaves held_
// false, and timedOut_ marks the case where the time ran out.
SettingsEditLock::SettingsEditLock(const std::string& clipPath, const std::function<void()>& onWait,
                                   std::optional<std::chrono::milliseconds> waitAtMost) {
    fd_ = ::open(clipPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    // Tries without blocking first, so onWait runs only when someone else holds the lock.
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    if (held_ || errno != EWOULDBLOCK) return;
    if (onWait) onWait();
    if (waitAtMost) {
        // flock has no timeout: asked again until the time is up.
        const auto end = std::chrono::steady_clock::now() + *waitAtMost;
        for (;;) {
            held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
            if (held_ || (errno != EWOULDBLOCK && errno != EINTR)) return;
            // The clock is checked after the attempt, so even a wait of zero gets one more try.
            if (std::chrono::steady_clock::now() >= end) {
                timedOut_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    int r;
    // A signal can interrupt the blocking wait, which is then simply resumed.
    while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    held_ = r == 0;
}

SettingsEditLock::~SettingsEditLock() {
    // Closing the descriptor also gives up the lock.
    if (fd_ >= 0) ::close(fd_);
}

bool SaveSidecar(const std::string& sidecarPath, const std::vector<uint8_t>& bytes, std::string& error) {
    return WriteFileAtomically(sidecarPath, bytes, error);
}

} // namespace hostlib
