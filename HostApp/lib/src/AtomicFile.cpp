#include "hostlib/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace hostlib {
namespace {

std::string Errno() { return std::strerror(errno); }

bool SyncPath(const std::string& path, bool directory) {
    const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A unique temporary beside path, made with O_EXCL so it is never an existing
// file, and with the permissions a plain new file gets (mkstemp's 0600 would
// carry over to the final image).
bool MakeTemp(const std::string& path, std::string& temp, std::string& error) {
    const std::filesystem::path p(path);
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + p.filename().string() + kTempMark + std::to_string(random() % 1000000000);
        const std::string candidate = (p.parent_path() / name).string();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temp = candidate;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = Errno();
    return false;
}

bool Commit(const std::string& temp, const std::string& path, std::string& error) {
    if (!SyncPath(temp, false)) {
        error = Errno();
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = Errno();
        return false;
    }
    std::string dir = std::filesystem::path(path).parent_path().string();
    SyncPath(dir.empty() ? "." : dir, true);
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

} // namespace

bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const std::string& tempPath, std::string& error)>& write,
                         std::string& error) {
    std::string temp;
    if (!MakeTemp(path, temp, error)) return false;
    if (!write(temp, error) || !Commit(temp, path, error)) {
        ::unlink(temp.c_str());
        NameTheFinalFile(error, temp, path);
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return WriteFileAtomically(
        path,
        [&bytes](const std::string& temp, std::string& why) {
            std::FILE* f = std::fopen(temp.c_str(), "wb");
            if (!f) {
                why = Errno();
                return false;
            }
            const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            const bool closed = std::fclose(f) == 0;
            if (!ok || !closed) why = Errno();
            return ok && closed;
        },
        error);
}

} // namespace hostlib
