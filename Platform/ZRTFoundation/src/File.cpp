/*
 * Read-only file access over a POSIX descriptor. Create opens an existing file, and both read
 * methods then ask an optional process-wide hook for permission before they fill the buffer
 * through one shared retry loop. A negative fd_ means that no file is open, and the other
 * operations test it first. Close resets it, so the destructor can follow an explicit Close
 * without harm.
 */
#include "ZRTFoundation/File.h"

#include "ZRTFoundation/StringUtils.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace ZRT {
namespace {

// Lets reads skip the mutex entirely while no hook is installed.
std::atomic<bool> g_hasHook{false};
std::mutex g_hookMutex;
FileReadHook g_hook;

bool HookAllows(int64_t position, uint32_t size) {
    if (!g_hasHook.load(std::memory_order_acquire)) return true;
    FileReadHook hook;
    {
        // The hook is copied under the lock and called outside it, so slow hooks don't block each
        // other and a hook may itself call SetFileReadHook. The copy can be empty if the hook was
        // removed after the flag was read; that counts as permission.
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    return !hook || hook(position, size);
}

// Reads until size bytes are in or the file ends; a signal is not an error.
// readSome(destination, count, bytesSoFar) is read(2) or pread(2).
template <class ReadSome>
int32_t ReadFully(void* buffer, uint32_t size, uint32_t& bytesRead, const ReadSome& readSome) {
    // bytesRead must be 0 on entry, as it is both the progress and the result. If 100 bytes are
    // wanted and the first call gives 60, the next asks for 40 at p + 60. End of file is a success
    // with bytesRead below size.
    auto* p = static_cast<char*>(buffer);
    while (bytesRead < size) {
        const ssize_t n = readSome(p + bytesRead, size - bytesRead, bytesRead);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        bytesRead += static_cast<uint32_t>(n);
    }
    return 0;
}

} // namespace

void SetFileReadHook(FileReadHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_hasHook.store(static_cast<bool>(hook), std::memory_order_release);
    g_hook = std::move(hook);
}

File::~File() { Close(); }

int32_t File::Create(const orvcore::utility::UTF16String& path, uint32_t /*access*/, uint32_t /*share*/,
                     uint32_t disposition, uint32_t /*attributes*/, bool /*async*/) {
    // A second Create on an open object is refused, since overwriting fd_ would lose the first
    // descriptor.
    if (fd_ >= 0) return -1;
    // Only "open existing" is supported: this platform never creates files
    // on behalf of a plug-in.
    if (disposition != 8) return -1;
    std::string utf8;
    // An embedded NUL would cut the path short at c_str() and open a different file.
    if (!UTF16ToUTF8(std::u16string_view(path.data(), path.size()), utf8) || utf8.empty() ||
        utf8.find('\0') != std::string::npos)
        return -1;
    int fd;
    do {
        fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    // Opening a directory read-only succeeds, so directories have to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    fd_ = fd;
    return 0;
}

int32_t File::Read(void* buffer, uint32_t size, uint32_t& bytesRead) {
    bytesRead = 0;
    if (fd_ < 0 || (!buffer && size)) return -1;
    // Seeking by 0 from the current position moves nothing; it only tells the hook where the read
    // starts.
    if (!HookAllows(static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR)), size)) return -1;
    return ReadFully(buffer, size, bytesRead,
                     [this](char* p, uint32_t n, uint32_t) { return ::read(fd_, p, n); });
}

int32_t File::ReadAt(int64_t position, void* buffer, uint32_t size, uint32_t& bytesRead) const {
    bytesRead = 0;
    if (fd_ < 0 || position < 0 || (!buffer && size)) return -1;
    if (!HookAllows(position, size)) return -1;
    // pread leaves the descriptor's own offset alone, so ReadAt doesn't disturb a sequence of Read
    // calls.
    return ReadFully(buffer, size, bytesRead, [this, position](char* p, uint32_t n, uint32_t done) {
        return ::pread(fd_, p, n, static_cast<off_t>(position + done));
    });
}

int64_t File::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int32_t File::SetFilePointer(int64_t offset, int32_t origin) {
    if (fd_ < 0) return -1;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return -1;
    return ::lseek(fd_, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
}

int32_t File::Close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(fd_);
    // Cleared even when close reports an error, so the same descriptor number is not closed twice.
    fd_ = -1;
    return rc == 0 ? 0 : -1;
}

} // namespace ZRT
