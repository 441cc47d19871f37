/*
 * Finds out whether a progress file would land on something the run reads or writes. Standard
 * output is checked first, then inputs, settings and outputs in that order, and the first match is
 * named. Existing files are compared by device and inode, and where either is missing, the
 * folder's identity and the file name decide.
 */
#include "ProgressTarget.h"

#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct Identity {
    // An inode number is unique only within its device, so both are compared.
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::string& path) {
    // stat follows symbolic links, so a link and its target get the same identity.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// A name's place: its folder's identity and its file name, for names that
// need not exist. Folders are looked up once each.
class Places {
public:
    struct Place {
        std::optional<Identity> folder;
        std::string name;
    };
    Place Of(const std::string& path) {
        const std::filesystem::path p(path);
        std::string folder = p.parent_path().string();
        // A bare name such as "c.dpx" has no parent path and lies in the current folder.
        if (folder.empty()) folder = ".";
        auto [it, added] = folders_.try_emplace(folder);
        if (added) it->second = IdentityOf(folder);
        return {it->second, p.filename().string()};
    }

private:
    std::map<std::string, std::optional<Identity>> folders_;
};

} // namespace

std::string ProgressClash(const std::string& progress, const RunFiles& files) {
    const std::optional<Identity> file = IdentityOf(progress);
    if (files.rawOnStandardOutput && file) {
        struct stat out {};
        if (::fstat(STDOUT_FILENO, &out) == 0 && Identity{out.st_dev, out.st_ino} == *file &&
            // Frames and progress both thrown away mix nothing.
            !(S_ISCHR(out.st_mode) && out.st_rdev == makedev(1, 3)))
            return "standard output, which carries the raw frames";
    }
    Places places;
    const Places::Place at = places.Of(progress);
    auto same = [&](const std::string& path) {
        if (file) {
            if (const auto other = IdentityOf(path)) return *other == *file;
        }
        // Reached when either file is missing. The name is compared first, which spares a folder
        // lookup for most paths.
        if (std::filesystem::path(path).filename() != at.name) return false;
        const Places::Place there = places.Of(path);
        // Two folders that cannot be looked up are both empty and would compare equal, so both
        // must be present.
        return there.folder && at.folder && *there.folder == *at.folder;
    };
    for (const auto& [list, role] : {std::pair{&files.inputs, "the input"}, std::pair{&files.settings, "the settings file"},
                                     std::pair{&files.outputs, "the output"}})
        for (const std::string& path : *list)
            if (same(path)) return std::string(role) + " " + path;
    return {};
}
