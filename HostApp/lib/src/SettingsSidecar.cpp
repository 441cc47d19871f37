#include "hostlib/SettingsSidecar.h"

#include "hostlib/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace hostlib {

namespace {
constexpr std::size_t kLargestRecord = 4096;
}

std::string SidecarPath(const std::string& clipPath) { return clipPath + ".dpxsettings"; }

SidecarState LoadSidecar(const std::string& sidecarPath, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(sidecarPath, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return SidecarState::Missing;
        error = std::strerror(errno);
        return SidecarState::Unreadable;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "read error";
        return SidecarState::Unreadable;
    }
    if (bytes.size() > kLargestRecord) {
        error = "too large to be a settings record";
        return SidecarState::Unreadable;
    }
    return SidecarState::Loaded;
}

bool SaveSidecar(const std::string& sidecarPath, const std::vector<uint8_t>& bytes, std::string& error) {
    return WriteFileAtomically(sidecarPath, bytes, error);
}

} // namespace hostlib
