/*
 * Makes a small HTML page in a fresh temporary folder that sends a browser on to an address, and
 * later deletes both. Create() does its file work unlocked and takes the mutex only to store the
 * two paths, which Path() and Remove() use under it.
 */
#include "ForwardFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace hostlib::dialog::web {
namespace {

// write() may take only part of the text: if 150 of 200 bytes go out, the loop retries with the
// last 50.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

bool ForwardFile::Create(const std::string& address, std::string& error) {
    std::error_code ec;
    const auto tmp = std::filesystem::temp_directory_path(ec);
    // mkdtemp() replaces the X's in place, so this string must be mutable.
    std::string folder = ((ec ? std::filesystem::path("/tmp") : tmp) / "importhost-page-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {  // mode 0700
        error = "cannot make a private folder: " + std::string(std::strerror(errno));
        return false;
    }
    const std::string path = folder + "/open.html";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The address is ours: digits, hex and URL punctuation, nothing to escape.
    const std::string page = "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
                             "<meta http-equiv=\"refresh\" content=\"0;url=" + address + "\"><title>importhost</title>\n";
    const bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 && WriteAll(fd, page);
    // Kept before close(), which may change errno.
    const int e = errno;
    if (fd >= 0) ::close(fd);
    {
        std::lock_guard lock(mutex_);
        folder_ = folder;
        path_ = path;
    }
    if (!written) {
        error = "cannot write " + path + ": " + std::strerror(e);
        // Remove() locks the non-recursive mutex_ itself, so the block above must have ended.
        Remove();
        return false;
    }
    return true;
}

std::string ForwardFile::Path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void ForwardFile::Remove() {
    std::lock_guard lock(mutex_);
    // An empty folder_ means nothing is left to delete; path_ keeps its old value after removal.
    if (folder_.empty()) return;
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
    folder_.clear();
}

} // namespace hostlib::dialog::web
