/*
 * Captures a sidecar's existence, identity and leading bytes, so that two snapshots can be
 * compared to notice a change.
 */
#include "hostlib/SidecarSnapshot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostlib {
namespace {

// Far past any record: a file that large is compared by its first bytes.
constexpr std::size_t kMostCompared = 1 << 16;

} // namespace

SidecarSnapshot TakeSidecarSnapshot(const std::string& sidecarPath) {
    SidecarSnapshot s;
    const int fd = ::open(sidecarPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is a normal state without an error; other failures to open leave exists
        // false but set the error.
        if (errno != ENOENT) s.error = std::strerror(errno);
        return s;
    }
    s.exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        s.error = std::strerror(errno);
    } else {
        // Device and inode reveal a file replaced by another with the same content.
        s.device = st.st_dev;
        s.inode = st.st_ino;
        if (S_ISREG(st.st_mode)) {
            s.bytes.resize(kMostCompared);
            std::size_t got = 0;
            while (got < s.bytes.size()) {
                const ssize_t n = ::pread(fd, s.bytes.data() + got, s.bytes.size() - got, static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                // On a read error the bytes gathered so far are kept beside the message.
                if (n < 0) s.error = std::strerror(errno);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            s.bytes.resize(got);
        }
    }
    ::close(fd);
    return s;
}

} // namespace hostlib
