// Atomic writes under faults: a full disk fails the write with nothing under
// its name, and the temporaries of killed writers do not pile up.
#include "CommandTable.h"
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include "hostlib/AtomicFile.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ImageWriter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

std::vector<std::string> Temporaries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().find(hostlib::kTempMark) != std::string::npos)
            names.push_back(e.path().filename().string());
    return names;
}

// A full disk for this process: writes past the limit fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &r), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

hostlib::FramePtr SmallFrame() {
    hostlib::FrameArgs args;
    args.layout = static_cast<uint32_t>(hostlib::Layout::BGRA32F);
    args.width = 4;
    args.height = 4;
    hostlib::Frame* f = nullptr;
    EXPECT_EQ(hostlib::FrameStore::Get().Create(args, f), 0);
    std::memset(f->pixels, 0, f->bytes);
    return hostlib::FramePtr(f);
}

TEST(AtomicWrite, AFullDiskFailsEveryKindOfFileWithNothingUnderItsName) {
    TempDir dir;
    const auto frame = SmallFrame();
    hostlib::ImageOptions half, eight;
    half.half = true;
    eight.pngDepth = 8;
    const struct {
        const char* name;
        std::function<bool(const std::string&, std::string&)> write;
    } kinds[] = {
        {"c.dpx.dpxsettings",
         [](const std::string& p, std::string& e) { return hostlib::WriteFileAtomically(p, std::vector<uint8_t>(300, 1), e); }},
        {"float.exr", [&](const std::string& p, std::string& e) { return hostlib::WriteImage(p, *frame, {}, e); }},
        {"half.exr", [&](const std::string& p, std::string& e) { return hostlib::WriteImage(p, *frame, half, e); }},
        {"sixteen.png", [&](const std::string& p, std::string& e) { return hostlib::WriteImage(p, *frame, {}, e); }},
        {"eight.png", [&](const std::string& p, std::string& e) { return hostlib::WriteImage(p, *frame, eight, e); }},
    };
    for (const auto& k : kinds) {
        const std::string path = dir / k.name;
        std::string error;
        ASSERT_TRUE(k.write(path, error)) << k.name << ": " << error;
        const auto whole = fixture::ReadFile(path);
        fs::remove(path);
        // Nothing fits, the first bytes fit, all but the last byte fits.
        for (rlim_t room : {rlim_t{0}, rlim_t{40}, static_cast<rlim_t>(whole.size() - 1)}) {
            FileSizeLimit full(room);
            EXPECT_FALSE(k.write(path, error)) << k.name << " in " << room << " bytes";
            EXPECT_THAT(error, HasSubstr("File too large")) << k.name;
            EXPECT_FALSE(fs::exists(path)) << k.name << " in " << room << " bytes";
        }
        // A whole file already under the name stays as it was.
        ASSERT_TRUE(k.write(path, error)) << k.name << ": " << error;
        {
            FileSizeLimit full(0);
            EXPECT_FALSE(k.write(path, error)) << k.name;
        }
        EXPECT_EQ(fixture::ReadFile(path), whole) << k.name;
    }
    EXPECT_THAT(Temporaries(dir), ::testing::IsEmpty());
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& s : copy) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A pid no process has: one that has ended and been waited for.
pid_t EndedPid() {
    const pid_t pid = Spawn({"/bin/true"});
    Wait(pid);
    return pid;
}

TEST(AtomicWrite, AWriteRemovesItsTargetsLeftoversWhoseWriterIsGone) {
    TempDir dir;
    const pid_t ended = EndedPid();
    const std::string prefix = std::string(".out.png") + hostlib::kTempMark;
    auto leftover = [&](const std::string& name) {
        fixture::WriteFile(dir / name, std::vector<uint8_t>(100, 1));
        return name;
    };
    const std::string unlockedOld = leftover(prefix + "123456789");  // named before writers locked
    const std::string unlockedEnded = leftover(prefix + fmt::format("{}-5", ended));
    const std::string lockedEnded = leftover(prefix + fmt::format("{}-6", ended));  // a writer of another pid namespace
    const std::string lockedLive = leftover(prefix + fmt::format("{}-7", ::getpid()));
    const std::string unlockedLive = leftover(prefix + fmt::format("{}-8", ::getpid()));  // not locked yet
    const std::string otherTarget = leftover(std::string(".other.png") + hostlib::kTempMark + fmt::format("{}-9", ended));
    fs::create_symlink("out.png", dir / (prefix + "link"));
    std::vector<int> locks;
    for (const std::string& name : {lockedEnded, lockedLive}) {
        locks.push_back(::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
    }

    std::string error;
    ASSERT_TRUE(hostlib::WriteFileAtomically(dir / "out.png", std::vector<uint8_t>{1, 2, 3}, error)) << error;
    std::vector<std::string> left = Temporaries(dir);
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept = {lockedEnded, lockedLive, unlockedLive, otherTarget, prefix + "link"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
    for (int fd : locks) ::close(fd);
}

// Names up to the system's 255 bytes are written, the temporaries of long
// names have short names of their own, and a write still removes those of
// its killed predecessors.
TEST(AtomicWrite, LongNamesAreWrittenAndTheirLeftoversRemoved) {
    TempDir dir;
    const pid_t ended = EndedPid();
    const std::size_t lengths[] = {200, 230, 255};
    auto nameOf = [](std::size_t length) { return std::string(length - 4, 'n') + ".png"; };
    auto leftoverOf = [&](std::size_t length) { return hostlib::TempPrefix(nameOf(length)) + fmt::format("{}-5", ended); };
    // All there before the first write, which looks at the folder once.
    for (std::size_t length : lengths) fixture::WriteFile(dir / leftoverOf(length), std::vector<uint8_t>(100, 1));
    for (std::size_t length : lengths) {
        const std::string name = nameOf(length), prefix = hostlib::TempPrefix(name), leftover = leftoverOf(length);
        EXPECT_LT(prefix.size(), 100u) << length;
        std::string error;
        EXPECT_TRUE(hostlib::WriteFileAtomically(dir / name, std::vector<uint8_t>{1, 2, 3}, error)) << length << ": " << error;
        EXPECT_EQ(fixture::ReadFile(dir / name), (std::vector<uint8_t>{1, 2, 3})) << length;
        EXPECT_FALSE(fs::exists(dir / leftover)) << length;
        // A name as long, differing only at its end, has its own temporaries.
        EXPECT_NE(hostlib::TempPrefix(std::string(length - 4, 'n') + ".exr"), prefix);
    }
    EXPECT_THAT(Temporaries(dir), ::testing::IsEmpty());

    // A clip whose name leaves just room for its settings file.
    const std::string clip = dir / (std::string(255 - 12 - 4, 'c') + ".dpx");
    fixture::PictureRecipe{}.WriteTo(clip);
    const RunResult r = RunImporthost("settings " + Quote(clip) + " --preset video --ok");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(clip + ".dpxsettings"));
    const RunResult c = RunImporthost("convert " + Quote(clip) + " " + Quote(dir / (std::string(251, 'o') + ".exr")));
    EXPECT_EQ(c.status, 0) << c.out;
}

// Runs args to the end once to time it, then kills it rounds times at points
// spread over that time, then runs it to the end again.
void KillDuringWrites(const std::vector<std::string>& args, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(Spawn(args)), 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    for (int i = 0; i < rounds; ++i) {
        const pid_t pid = Spawn(args);
        std::this_thread::sleep_for(whole * (i + 1) / (rounds + 1));
        ::kill(pid, SIGKILL);
        Wait(pid);
    }
    ASSERT_EQ(Wait(Spawn(args)), 0);
}

TEST(AtomicWrite, KilledWritesLeaveNothingThatPilesUp) {
    TempDir dir;
    fixture::PictureRecipe big;
    big.encoding = fixture::Encoding::Sixteen;
    big.width = 1024;
    big.height = 512;
    const std::string clip = dir / "big.dpx";
    big.WriteTo(clip);
    KillDuringWrites({IMPORTHOST_PATH, "convert", clip, dir / "big.png"}, 12);
    KillDuringWrites({IMPORTHOST_PATH, "settings", clip, "--preset", "video", "--ok"}, 12);
    EXPECT_THAT(Temporaries(dir), ::testing::IsEmpty());
    EXPECT_TRUE(fs::exists(dir / "big.png"));
    EXPECT_TRUE(fs::exists(clip + ".dpxsettings"));
}

// importhost on a full disk: every file it writes is refused past 0 bytes
// (the shell's limit and its ignored SIGXFSZ carry over to importhost).
RunResult RunOnFullDisk(const std::string& args) {
    return RunShell(std::string("ulimit -f 0; trap '' XFSZ; exec '") + IMPORTHOST_PATH + "' " + args + " 2>&1");
}

TEST(AtomicWrite, ImporthostOnAFullDiskReportsEveryOutputFailed) {
    TempDir dir;
    fixture::PictureRecipe picture;
    const std::string clip = dir / "c.dpx";
    picture.WriteTo(clip);
    for (int n = 1; n <= 4; ++n) picture.WriteTo(dir / fmt::format("shot.{:04d}.dpx", n));
    const std::string shot = Quote(dir / "shot.####.dpx");
    RunTable({
        {"convert " + Quote(clip) + " " + Quote(dir / "c.exr"), 1, {"cannot write " + dir / "c.exr" + ": File too large"}},
        {"convert --half " + Quote(clip) + " " + Quote(dir / "h.exr"), 1, {"File too large"}},
        {"convert " + Quote(clip) + " " + Quote(dir / "c.png"), 1, {"cannot write " + dir / "c.png" + ": File too large"}},
        {"settings " + Quote(clip) + " --preset video --ok", 1, {"could not be saved: File too large"}},
        {"convert --threads 2 " + shot + " " + Quote(dir / "o.####.exr"), 1,
         {"shot.0001.dpx: cannot write", "shot.0004.dpx: cannot write", "4 failed"}},
    }, RunOnFullDisk);
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.starts_with("shot.") || name == "c.dpx") << name << " left behind";
    }
    // With room again, --skip-existing finds nothing to skip.
    const RunResult resumed = RunImporthost("convert --skip-existing " + shot + " " + Quote(dir / "o.####.exr"));
    EXPECT_EQ(resumed.status, 0) << resumed.out;
    EXPECT_THAT(resumed.out, HasSubstr("4 converted, 0 skipped, 0 failed"));
}

} // namespace
