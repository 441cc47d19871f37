// A settings file that cannot be read as one (a folder, a FIFO, a file too
// large, a loop of links, no permission) fails its clip by name, as a damaged
// record does: never an abort, a hang, or the defaults in its place.
#include "CommandTable.h"
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include "hostlib/SettingsSidecar.h"

#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using hostlib::SidecarState;

namespace fs = std::filesystem;

enum class Odd { Folder, Fifo, TooLarge, LinkLoop, NoPermission };

// Puts an odd file under the name; false where this user cannot make it odd.
bool MakeOdd(const std::string& path, Odd odd) {
    switch (odd) {
    case Odd::Folder: fs::create_directory(path); return true;
    case Odd::Fifo: return ::mkfifo(path.c_str(), 0644) == 0;
    case Odd::TooLarge: fixture::WriteFile(path, std::vector<uint8_t>(4097, 1)); return true;
    case Odd::LinkLoop: fs::create_symlink(fs::path(path).filename(), path); return true;
    case Odd::NoPermission:
        fixture::WriteFile(path, std::vector<uint8_t>(64, 1));
        fs::permissions(path, fs::perms::none);
        return ::geteuid() != 0;  // root reads it all the same
    }
    return false;
}

TEST(SidecarFaults, ReaderTellsEachOddFileApart) {
    TempDir dir;
    struct Case {
        Odd odd;
        const char* reason;
    };
    const Case cases[] = {
        {Odd::Folder, "a folder, not a settings file"},
        {Odd::Fifo, "not a regular file"},
        {Odd::TooLarge, "too large to be a settings record"},
        {Odd::LinkLoop, "Too many levels of symbolic links"},
        {Odd::NoPermission, "Permission denied"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string path = dir / fmt::format("c{}.dpx.dpxsettings", i++);
        if (!MakeOdd(path, c.odd)) continue;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(hostlib::LoadSidecar(path, bytes, error), SidecarState::Unreadable) << c.reason;
        EXPECT_THAT(error, HasSubstr(c.reason));
        EXPECT_TRUE(bytes.empty()) << c.reason;
    }
    // The largest record there can be still loads whole; no file is missing.
    const std::string largest = dir / "largest.dpxsettings";
    fixture::WriteFile(largest, std::vector<uint8_t>(4096, 7));
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(hostlib::LoadSidecar(largest, bytes, error), SidecarState::Loaded) << error;
    EXPECT_EQ(bytes, std::vector<uint8_t>(4096, 7));
    EXPECT_EQ(hostlib::LoadSidecar(dir / "none.dpxsettings", bytes, error), SidecarState::Missing);
}

TEST(SidecarFaults, ImporthostFailsTheClipByName) {
    TempDir dir;
    fixture::PictureRecipe picture;
    const struct {
        Odd odd;
        const char* name;
        const char* reason;
    } odds[] = {
        {Odd::Folder, "folder.dpx", "a folder, not a settings file"},
        {Odd::TooLarge, "large.dpx", "too large to be a settings record"},
        {Odd::LinkLoop, "loop.dpx", "Too many levels of symbolic links"},
        {Odd::Fifo, "fifo.dpx", "not a regular file"},
    };
    for (const auto& o : odds) {
        const std::string clip = dir / o.name;
        picture.WriteTo(clip);
        ASSERT_TRUE(MakeOdd(hostlib::SidecarPath(clip), o.odd));
        const std::string out = dir / (std::string(o.name) + ".png");
        RunTable({
            {"convert " + Quote(clip) + " " + Quote(out), 1,
             {clip + ": cannot use the stored settings " + clip + ".dpxsettings: " + o.reason}},
            {"convert --preset video " + Quote(clip) + " " + Quote(out), 1, {o.reason}},
            {"settings " + Quote(clip) + " --set gamma=1.5 --ok", 1, {clip, o.reason}},
            {"settings --show " + Quote(clip), 1, {clip, o.reason}},
        });
        EXPECT_FALSE(fs::exists(out)) << o.name;
        // info describes the clip and says what is wrong with its settings.
        const RunResult info = RunImporthost("info " + Quote(clip));
        EXPECT_NE(info.status, 134) << info.out;
        EXPECT_THAT(info.out, HasSubstr(o.reason)) << info.out;
        const auto described = nlohmann::json::parse(RunSeparately("info --json " + Quote(clip)).out).at(0);
        EXPECT_EQ(described.at("width"), 16) << o.name;
        EXPECT_EQ(described.at("height"), 4) << o.name;
    }
    // --reset cannot replace a folder, and says so; the folder stays.
    const RunResult reset = RunImporthost("settings --reset " + Quote(dir / "folder.dpx"));
    EXPECT_EQ(reset.status, 1) << reset.out;
    EXPECT_THAT(reset.out, HasSubstr("could not be saved"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.dpx.dpxsettings"));
}

TEST(SidecarFaults, InAShotOnlyTheFrameWithTheOddFileFails) {
    TempDir dir;
    fixture::PictureRecipe picture;
    for (int n = 1; n <= 4; ++n) picture.WriteTo(dir / fmt::format("shot.{:04d}.dpx", n));
    ASSERT_TRUE(MakeOdd(dir / "shot.0003.dpx.dpxsettings", Odd::Folder));
    const std::string shot = Quote(dir / "shot.####.dpx");

    const RunResult conv = RunImporthost("convert " + shot + " " + Quote(dir / "o.####.png"));
    EXPECT_EQ(conv.status, 1) << conv.out;
    EXPECT_THAT(conv.out, HasSubstr("shot.0003.dpx: cannot use the stored settings"));
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(fs::exists(dir / fmt::format("o.{:04d}.png", n)), n != 3) << n;

    const RunResult info = RunImporthost("info " + shot);
    EXPECT_NE(info.status, 134) << info.out;
    EXPECT_THAT(info.out, HasSubstr("frame 3: its own settings, damaged (a folder, not a settings file)"));

    // The shot's own record a folder: every frame fails, by name, and the run goes on.
    ASSERT_TRUE(MakeOdd(dir / "shot.0001.dpx.dpxsettings", Odd::Folder));
    const RunResult all = RunImporthost("convert " + shot + " " + Quote(dir / "p.####.png"));
    EXPECT_EQ(all.status, 1) << all.out;
    for (int n : {1, 2, 4}) EXPECT_THAT(all.out, HasSubstr(fmt::format("shot.{:04d}.dpx: cannot use the stored settings", n)));
    EXPECT_THAT(all.out, HasSubstr("4 frames: 0 converted, 0 skipped, 4 failed"));
}

} // namespace
