#pragma once
// Shots and images for the farm tests.
#include "DpxFixture.h"
#include "Spawn.h"

#include <filesystem>
#include <fmt/core.h>
#include <string>
#include <sys/stat.h>

namespace farmtest {

// Frames first..last of shot.NNNNNN.dpx in dir, each of its own picture and
// time code, so frames mixed up or converted twice are told apart.
inline void WriteShot(const std::filesystem::path& dir, int first, int last, uint32_t width = 64, uint32_t height = 32) {
    std::filesystem::create_directories(dir);
    for (int n = first; n <= last; ++n) {
        fixture::PictureRecipe s;
        s.width = width;
        s.height = height;
        s.frameRate = 24.0f;
        s.timeCode = 0x01000000u | static_cast<uint32_t>((n / 10 % 6) << 4 | (n % 10));
        s.codes = fixture::TestPattern(width, height, 10);
        for (auto& c : s.codes) c.r = static_cast<uint16_t>((c.r + 7 * n) % 1024);
        s.WriteTo(dir / fmt::format("shot.{:06d}.dpx", n));
    }
}

inline std::string Frame(const std::filesystem::path& dir, int n) {
    return (dir / fmt::format("shot.{:06d}.dpx", n)).string();
}

inline std::string Shot(const std::filesystem::path& dir) { return (dir / "shot.######.dpx").string(); }

inline std::string Image(const std::filesystem::path& dir, const std::string& stem, int n) {
    return (dir / fmt::format("{}.{:06d}.exr", stem, n)).string();
}

// Inode and change time: a file written again atomically gets a new inode.
inline std::pair<ino_t, long> Identity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_ino, st.st_mtim.tv_nsec + 1'000'000'000L * (st.st_mtim.tv_sec % 1000)};
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace farmtest
