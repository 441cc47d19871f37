// Whole shots through importhost and the real plug-in.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using ::testing::HasSubstr;

uint32_t Bcd(int h, int m, int s, int f, bool drop) {
    auto b = [](int v) { return static_cast<uint32_t>((v / 10) << 4 | (v % 10)); };
    return b(h) << 24 | b(m) << 16 | b(s) << 8 | b(f) | (drop ? 0x40u : 0u);
}

fixture::PictureRecipe Frame(int n, uint32_t width = 64, uint32_t height = 32) {
    fixture::PictureRecipe s;
    s.width = width;
    s.height = height;
    s.codes = fixture::TestPattern(width, height, 10);
    for (auto& c : s.codes) c.r = static_cast<uint16_t>((c.r + 37 * n) % 1024);  // each frame its own picture
    s.frameRate = 24.0f;
    s.timeCode = Bcd(1, 0, n / 24, n % 24, false);
    return s;
}

std::string Name(const TempDir& dir, int n, const char* ext = "dpx") {
    return dir / fmt::format("shot.{:04d}.{}", n, ext);
}

TEST(Shot, DamagedDeliveryIsReportedAndTheRestConverts) {
    TempDir dir;
    for (int n = 1; n <= 12; ++n) {
        if (n == 5) continue;  // missing
        auto picture = n == 9 ? Frame(n, 80, 32) : Frame(n);
        if (n == 7) picture.fileSize = 2048 + 64 * 4 * 10;  // truncated
        picture.WriteTo(Name(dir, n));
    }
    auto info = RunImporthost("info --json " + Quote(dir / "shot.####.dpx"));
    EXPECT_EQ(info.status, 1);
    EXPECT_THAT(info.out, HasSubstr("\"missing\":[[5,5]]"));
    EXPECT_THAT(info.out, HasSubstr("{\"frame\":9,\"what\":\"80 x 32 (first frame 64 x 32)\"}"));
    EXPECT_THAT(info.out, HasSubstr("{\"frame\":7,\"reason\":\"reading the file failed"));
    // Frames 4 and 6 are two apart, and their time codes are too.
    EXPECT_THAT(info.out, HasSubstr("\"continuous\":true"));

    auto text = RunImporthost("info " + Quote(dir / "shot.%04d.dpx"));
    EXPECT_THAT(text.out, HasSubstr("1 missing, 1 differing, 1 not decodable, 0 time code breaks"));

    auto conv = RunImporthost("convert --threads 4 " + Quote(dir / "shot.####.dpx") + " " + Quote(dir / "out.####.png"));
    EXPECT_EQ(conv.status, 1) << conv.out;
    EXPECT_THAT(conv.out, HasSubstr("shot.0005.dpx: missing"));
    EXPECT_THAT(conv.out, HasSubstr("shot.0007.dpx: cannot decode the frame"));
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(std::filesystem::exists(Name(dir, n, "png").replace(Name(dir, n, "png").find("shot"), 4, "out")),
                  n != 5 && n != 7)
            << n;
}

TEST(Shot, ThreadsGiveTheSameImagesAsSingleFrames) {
    TempDir dir;
    for (int n = 1; n <= 16; ++n) Frame(n).WriteTo(Name(dir, n));
    auto shot = RunImporthost("convert --quiet --threads 8 --frames 1-16 " + Quote(dir / "shot.#.dpx") + " " +
                              Quote(dir / "multi.%04d.png"));
    ASSERT_EQ(shot.status, 0) << shot.out;
    EXPECT_EQ(shot.out, "");
    for (int n = 1; n <= 16; n += 5) {
        const std::string single = dir / fmt::format("single.{}.png", n);
        ASSERT_EQ(RunImporthost("convert " + Quote(Name(dir, n)) + " " + Quote(single)).status, 0);
        EXPECT_EQ(fixture::ReadFile(single), fixture::ReadFile(dir / fmt::format("multi.{:04d}.png", n))) << n;
    }
    // Converting saves no settings, beside the first frame or any other.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".dpxsettings") << e.path();
}

TEST(Shot, TimecodeContinuityAcrossADropFrameMinute) {
    TempDir dir;
    const uint32_t codes[] = {Bcd(0, 0, 59, 28, true), Bcd(0, 0, 59, 29, true), Bcd(0, 1, 0, 2, true),
                              Bcd(0, 1, 0, 3, true), Bcd(0, 1, 0, 5, true)};
    for (int i = 0; i < 5; ++i) {
        auto picture = Frame(i);
        picture.frameRate = 29.97f;
        picture.timeCode = codes[i];
        picture.WriteTo(Name(dir, 100 + i));
    }
    auto r = RunImporthost("info --json " + Quote(dir / "shot.####.dpx"));
    EXPECT_THAT(r.out, HasSubstr("\"fps\":30"));
    // 59;29 to 01;00;02 is one frame; 01;00;03 to 01;00;05 is not.
    EXPECT_THAT(r.out, HasSubstr("\"breaks\":[{\"frame\":104,\"timecode\":\"00;01;00;05\",\"expected\":\"00;01;00;04\"}]"));
}

TEST(Shot, InterruptLeavesOnlyWholeImagesAndSkipExistingFinishes) {
    TempDir dir;
    for (int n = 1; n <= 40; ++n) Frame(n, 512, 256).WriteTo(Name(dir, n));
    const std::string in = dir / "shot.####.dpx", out = dir / "o.####.exr";
    std::vector<std::string> args = {IMPORTHOST_PATH, "convert", "--quiet", "--threads", "2", in, out};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, IMPORTHOST_PATH, nullptr, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);

    int written = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_THAT(name, ::testing::Not(HasSubstr(".partial-"))) << "a temporary was left behind";
        if (name.rfind("o.", 0) == 0) ++written;
    }
    if (written < 40) {  // interrupted before the end: the status a shell gives Ctrl-C
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
    }
    auto resumed = RunImporthost("convert --skip-existing " + Quote(in) + " " + Quote(out));
    EXPECT_EQ(resumed.status, 0) << resumed.out;
    EXPECT_THAT(resumed.out, HasSubstr(fmt::format("{} skipped", written)));
    for (int n = 1; n <= 40; ++n) EXPECT_TRUE(std::filesystem::exists(dir / fmt::format("o.{:04d}.exr", n))) << n;
}

// Ctrl-C ends a run with 130 and SIGTERM by the signal itself (a shell's
// 143), both once the frame in work is whole. The frames go to a pipe larger
// than its buffer on one thread, so the signal comes while the first is written.
TEST(Shot, AnInterruptedRunEndsWith130ForCtrlCAndBySigtermForSigterm) {
    TempDir dir;
    for (int n = 1; n <= 4; ++n) Frame(n, 256, 64).WriteTo(Name(dir, n));
    for (const int signal : {SIGINT, SIGTERM}) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> args = {IMPORTHOST_PATH, "convert", "--threads", "1", dir / "shot.####.dpx", "-"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, IMPORTHOST_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char byte;
        ASSERT_EQ(::read(out[0], &byte, 1), 1);
        ::kill(pid, signal);
        std::size_t got = 1;
        for (char buf[65536]; const ssize_t n = ::read(out[0], buf, sizeof buf);) got += n > 0 ? n : 0;
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);

        EXPECT_EQ(got, std::size_t{256} * 64 * 6) << "the frame in work, whole, and no other";
        if (signal == SIGINT) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        }
        const auto err = fixture::ReadFile(dir / "err");
        EXPECT_THAT(std::string(err.begin(), err.end()), HasSubstr("interrupted; 3 frames not converted")) << signal;
    }
}

// '@' is one digit, and a range in the name gives the frames as --frames
// does; an output name's range must be those frames.
TEST(Shot, NamesWithAtSignsOrTheirFramesInThem) {
    TempDir dir;
    for (int n = 1; n <= 5; ++n) Frame(n).WriteTo(Name(dir, n));
    auto r = RunImporthost("convert " + Quote(dir / "shot.2-4#.dpx") + " " + Quote(dir / "o.@@@@.png"));
    EXPECT_EQ(r.status, 0) << r.out;
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(std::filesystem::exists(dir / fmt::format("o.{:04d}.png", n)), n >= 2 && n <= 4) << n;
    r = RunImporthost("convert " + Quote(dir / "shot.@@@@.dpx") + " " + Quote(dir / "p.1-5#.png"));
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_THAT(r.out, HasSubstr("the output name gives the frames 1-5, which are not the frames converted (those on disk)"));
    r = RunImporthost("convert --frames 1-5 " + Quote(dir / "shot.@@@@.dpx") + " " + Quote(dir / "p.1-5#.png"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("5 frames: 5 converted"));
    r = RunImporthost("info " + Quote(dir / "shot.1-7@@@@.dpx"));
    EXPECT_THAT(r.out, HasSubstr("missing         6-7"));
}

TEST(Shot, BadArgumentsExit2) {
    TempDir dir;
    Frame(1).WriteTo(Name(dir, 1));
    EXPECT_EQ(RunImporthost("convert " + Quote(dir / "shot.####.dpx") + " " + Quote(dir / "x.png")).status, 2);
    EXPECT_EQ(RunImporthost("convert --frames 5-1 " + Quote(dir / "shot.####.dpx") + " " + Quote(dir / "x.#.png")).status, 2);
    EXPECT_EQ(RunImporthost("info --frames 1-2 " + Quote(Name(dir, 1))).status, 2);
}

} // namespace
