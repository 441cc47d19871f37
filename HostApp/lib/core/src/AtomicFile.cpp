#include "hostlib/AtomicFile.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string_view>
#include <tuple>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hostlib {
namespace {

std::string Errno() { return std::strerror(errno); }

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // For a caller that must know the close worked.
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_ = -1;
};

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A temporary's name stands for its target: the target's name itself while
// short, else its first bytes (whole UTF-8 characters) and a hash of all of
// it, so the temporary of a 255-byte name still fits in 255 bytes.
constexpr std::size_t kLongestKeptName = 64, kKeptStart = 32;

std::string TempKey(const std::string& target) {
    if (target.size() <= kLongestKeptName) return target;
    uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (unsigned char c : target) hash = (hash ^ c) * 0x100000001b3u;
    std::size_t cut = kKeptStart;
    while (cut > 0 && (static_cast<unsigned char>(target[cut]) & 0xC0) == 0x80) --cut;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return target.substr(0, cut) + "~" + hex;
}

std::string TempName(const std::string& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return "." + TempKey(target) + kTempMark + std::to_string(::getpid()) + "-" +
           std::to_string(random() % 1000000000);
}

// A temporary's name ends in "PID-N"; older ones end in "N" and were never
// locked. A pid that runs may be a writer between creating its temporary
// and locking it (or a later process with the same pid: its leftover waits).
bool WriterMayRun(std::string_view suffix) {
    const auto dash = suffix.find('-');
    if (dash == std::string_view::npos) return false;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(suffix.data(), suffix.data() + dash, pid);
    if (ec != std::errc() || end != suffix.data() + dash || pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes name, a temporary of a write, if its writer is gone: nobody holds
// its lock, and no process of its pid runs.
void RemoveIfStale(int dirfd, const std::string& name) {
    const Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {}, named {};
    if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
    if (WriterMayRun(std::string_view(name).substr(name.rfind(kTempMark) + std::strlen(kTempMark)))) return;
    // A name in use is never given to another file, so the file checked is the one removed.
    if (::fstatat(dirfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlinkat(dirfd, name.c_str(), 0);
}

// The temporaries found in each folder written to, by their target: one scan
// of a folder per process, so a shot of many frames does not read its
// folder once per frame.
class LeftoverIndex {
public:
    static LeftoverIndex& Get() {
        static LeftoverIndex index;
        return index;
    }

    // key: TempKey of the target.
    std::vector<std::string> Take(int dirfd, const std::string& dir, const std::string& key) {
        struct stat st {};
        if (::fstat(dirfd, &st) != 0) return {};
        std::lock_guard lock(mutex_);
        // By name too: a folder removed and made anew may get the old one's inode.
        auto [folder, added] = folders_.try_emplace(Folder{st.st_dev, st.st_ino, dir});
        if (added) Scan(dirfd, folder->second);
        const auto found = folder->second.find(key);
        if (found == folder->second.end()) return {};
        std::vector<std::string> names = std::move(found->second);
        folder->second.erase(found);
        return names;
    }

private:
    using ByTarget = std::map<std::string, std::vector<std::string>>;

    static void Scan(int dirfd, ByTarget& byTarget) {
        const int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name(e->d_name);
            const auto mark = name.rfind(kTempMark);
            if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) continue;
            byTarget[std::string(name.substr(1, mark - 1))].emplace_back(name);
        }
        ::closedir(dir);
    }

    using Folder = std::tuple<dev_t, ino_t, std::string>;

    std::mutex mutex_;
    std::map<Folder, ByTarget> folders_;
};

// A temporary file being written: its own descriptor for the writer, and a
// second open of it that holds the lock from before it has a name until its
// name is gone, whatever becomes of the first.
struct Temp {
    int dirfd = -1;
    Fd file;
    Fd lock;
    std::string name;  // empty while unnamed

    Temp() = default;
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    ~Temp() {
        if (!name.empty()) ::unlinkat(dirfd, name.c_str(), 0);
    }
};

// A file without a name in the folder, where the system makes one and can
// name it later (through /proc): a writer killed before then leaves nothing.
bool OpenUnnamed(Temp& t) {
#ifdef O_TMPFILE
    Fd file(::openat(t.dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!file) return false;
    Fd lock(::open(ProcPath(file.get()).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat a {}, b {};
    if (!lock || ::fstat(file.get(), &a) != 0 || ::fstat(lock.get(), &b) != 0 || a.st_dev != b.st_dev ||
        a.st_ino != b.st_ino)
        return false;
    ::flock(lock.get(), LOCK_EX);
    t.file = std::move(file);
    t.lock = std::move(lock);
    return true;
#else
    (void)t;
    return false;
#endif
}

// Names an unnamed temporary. A link never replaces a file, so a name in
// use is simply tried anew.
bool NameTemp(Temp& t, const std::string& target, std::string& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TempName(target);
        if (::linkat(AT_FDCWD, ProcPath(t.lock.get()).c_str(), t.dirfd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            t.name = std::move(name);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = Errno();
    return false;
}

// A new temporary beside the target, with the permissions a plain new file
// gets (mkstemp's 0600 would carry over to the final image); named at once
// when the writer needs a path.
bool MakeTemp(Temp& t, const std::string& target, bool named, std::string& error) {
    if (OpenUnnamed(t)) return !named || NameTemp(t, target, error);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TempName(target);
        Fd file(::openat(t.dirfd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file) {
            t.name = std::move(name);
            t.file = std::move(file);
            t.lock = Fd(::openat(t.dirfd, t.name.c_str(), O_RDONLY | O_CLOEXEC));
            if (!t.lock) t.lock = Fd(::fcntl(t.file.get(), F_DUPFD_CLOEXEC, 0));  // a file its owner cannot read
            if (!t.lock) {
                error = Errno();
                return false;
            }
            ::flock(t.lock.get(), LOCK_EX);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = Errno();
    return false;
}

// Moves the temporary to the target; Keep never replaces a file there: in
// one step where the file system can, else by a hard link (which also never
// replaces; ~Temp then removes the temporary's name).
bool MoveIntoPlace(Temp& t, const std::string& target, ExistingFile existing) {
    const bool renamed =
        existing == ExistingFile::Replace
            ? ::renameat(t.dirfd, t.name.c_str(), t.dirfd, target.c_str()) == 0
            : ::renameat2(t.dirfd, t.name.c_str(), t.dirfd, target.c_str(), RENAME_NOREPLACE) == 0;
    if (renamed) {
        t.name.clear();
        return true;
    }
    if (existing == ExistingFile::Replace || (errno != EINVAL && errno != ENOSYS)) return false;
    return ::linkat(t.dirfd, t.name.c_str(), t.dirfd, target.c_str(), 0) == 0;
}

bool Commit(Temp& t, const std::string& target, ExistingFile existing, std::string& error) {
    if (::fsync(t.file.get()) != 0 || !t.file.Close()) {
        error = Errno();
        return false;
    }
    if (t.name.empty() && !NameTemp(t, target, error)) return false;
    if (!MoveIntoPlace(t, target, existing)) {
        error = Errno();
        return false;
    }
    ::fsync(t.dirfd);
    return true;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The temporary is this module's business: a writer's reason names the file
// the caller asked for.
void NameTheFinalFile(std::string& error, const std::string& temp, const std::string& path) {
    ReplaceAll(error, temp, path);
    ReplaceAll(error, std::filesystem::path(temp).filename().string(), std::filesystem::path(path).filename().string());
}

// The one write path: write gets the temporary's descriptor, and its path
// when pathWriter.
bool WriteTemp(const std::string& path, bool pathWriter,
               const std::function<bool(Temp& t, const std::string& tempPath, std::string& error)>& write,
               std::string& error, ExistingFile existing) {
    const std::filesystem::path p(path);
    const std::string target = p.filename().string();
    const std::string dir = p.parent_path().string();
    if (target.empty()) {
        error = "no file name in " + path;
        return false;
    }
    const Fd dirfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirfd) {
        error = Errno();
        return false;
    }
    for (const std::string& name : LeftoverIndex::Get().Take(dirfd.get(), dir, TempKey(target)))
        RemoveIfStale(dirfd.get(), name);

    Temp t;
    t.dirfd = dirfd.get();
    if (!MakeTemp(t, target, pathWriter, error)) return false;
    const std::string tempPath = t.name.empty() ? std::string() : (p.parent_path() / t.name).string();
    if (!write(t, tempPath, error) || !Commit(t, target, existing, error)) {
        if (!tempPath.empty()) NameTheFinalFile(error, tempPath, path);
        return false;
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, std::size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? Errno() : "nothing written";
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string TempPrefix(const std::string& target) { return "." + TempKey(target) + kTempMark; }

bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const std::string& tempPath, std::string& error)>& write,
                         std::string& error, ExistingFile existing) {
    return WriteTemp(
        path, true, [&write](Temp&, const std::string& tempPath, std::string& why) { return write(tempPath, why); },
        error, existing);
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd, std::string& error)>& write,
                         std::string& error, ExistingFile existing) {
    return WriteTemp(
        path, false, [&write](Temp& t, const std::string&, std::string& why) { return write(t.file.get(), why); },
        error, existing);
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return WriteFileAtomically(
        path, [&bytes](int fd, std::string& why) { return WriteAll(fd, bytes.data(), bytes.size(), why); }, error);
}

} // namespace hostlib
