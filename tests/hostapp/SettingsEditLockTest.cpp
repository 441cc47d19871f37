// Two edits of one clip's settings at once: each waits for the other, so
// neither loses its change, and no lock file is left beside the clip.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include "hostlib/SettingsSidecar.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --wait SECONDS: a batch edit gives up on another edit that goes on, and
// stores nothing; one that ends in time lets it through.
TEST(SettingsEditLock, WaitGivesUpAfterItsSeconds) {
    TempDir dir;
    const std::string clip = dir / "c.dpx";
    fixture::PictureRecipe{}.WriteTo(clip);
    {
        const hostlib::SettingsEditLock other(clip);
        ASSERT_TRUE(other.Held());
        const auto start = std::chrono::steady_clock::now();
        const RunResult r = RunImporthost("settings " + Quote(clip) + " --preset video --ok --wait 0.3");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_THAT(r.out, ::testing::HasSubstr("still goes on after 0.3 s"));
        EXPECT_GE(took, std::chrono::milliseconds(300));
        EXPECT_FALSE(fs::exists(clip + ".dpxsettings"));
        EXPECT_EQ(RunImporthost("settings " + Quote(clip) + " --ok --wait -1").status, 2);
    }
    const RunResult free = RunImporthost("settings " + Quote(clip) + " --preset video --ok --wait 0");
    EXPECT_EQ(free.status, 0) << free.out;
    EXPECT_TRUE(fs::exists(clip + ".dpxsettings"));
}

TEST(SettingsEditLock, ASecondEditWaitsForTheFirst) {
    TempDir dir;
    const std::string clip = dir / "c.dpx";
    fixture::PictureRecipe{}.WriteTo(clip);
    auto first = std::make_unique<hostlib::SettingsEditLock>(clip);
    ASSERT_TRUE(first->Held());

    std::atomic<bool> waiting{false}, held{false};
    std::thread second([&] {
        hostlib::SettingsEditLock lock(clip, [&] { waiting = true; });
        held = lock.Held();
    });
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(held);
    first.reset();
    second.join();
    EXPECT_TRUE(held);

    // A clip that is not there holds nothing and makes nothing.
    EXPECT_FALSE(hostlib::SettingsEditLock(dir / "none.dpx").Held());
    EXPECT_EQ(Names(dir), std::vector<std::string>{"c.dpx"});
}

pid_t SpawnQuiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SettingsEditLock, ConcurrentSetsOnDifferentFieldsKeepBoth) {
    TempDir dir;
    const std::string clip = dir / "c.dpx";
    fixture::PictureRecipe{}.WriteTo(clip);
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(RunImporthost("settings --reset " + Quote(clip)).status, 0);
        const std::string gamma = fmt::format("1.{}", round + 1);
        const int black = 10 + round;
        const pid_t a = SpawnQuiet({IMPORTHOST_PATH, "settings", clip, "--set", "gamma=" + gamma, "--ok"});
        const pid_t b = SpawnQuiet({IMPORTHOST_PATH, "settings", clip, "--set", fmt::format("input-black={}", black), "--ok"});
        ASSERT_EQ(ExitStatus(a), 0);
        ASSERT_EQ(ExitStatus(b), 0);

        const auto bytes = fixture::ReadFile(clip + ".dpxsettings");
        ImporterDPXPrefsRec rec{};
        ASSERT_EQ(bytes.size(), sizeof rec);
        std::memcpy(&rec, bytes.data(), sizeof rec);
        EXPECT_FLOAT_EQ(rec.gamma, std::stof(gamma)) << "round " << round;
        EXPECT_EQ(rec.inputBlackPoint, black) << "round " << round;
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"c.dpx", "c.dpx.dpxsettings"}));
}

} // namespace
