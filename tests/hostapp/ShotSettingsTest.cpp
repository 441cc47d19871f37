// One record for a whole shot, kept beside its lowest-numbered frame on
// disk, and frames with settings of their own never used unnoticed.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Frames of one picture whose time code runs on, so a shot of them has no problems.
void WriteFrames(const TempDir& dir, int first, int last, uint32_t width = 32, uint32_t height = 8) {
    for (int n = first; n <= last; ++n) {
        fixture::PictureRecipe s;
        s.width = width;
        s.height = height;
        s.frameRate = 24.0f;
        s.timeCode = 0x01000000u | static_cast<uint32_t>((n / 10) << 4 | (n % 10));
        s.WriteTo(dir / fmt::format("shot.{:04d}.dpx", n));
    }
}

std::string Frame(const TempDir& dir, int n) { return dir / fmt::format("shot.{:04d}.dpx", n); }

int SettingsFiles(const TempDir& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().extension() == ".dpxsettings") ++n;
    return n;
}

TEST(ShotSettings, FramesNeverChangeWhichRecordTheShotUses) {
    TempDir dir;
    WriteFrames(dir, 1, 6);
    const std::string shot = Quote(dir / "shot.####.dpx");
    auto saved = RunImporthost("settings " + shot + " --preset video --ok");
    ASSERT_EQ(saved.status, 0) << saved.out;
    ASSERT_TRUE(std::filesystem::exists(Frame(dir, 1) + ".dpxsettings"));
    ASSERT_EQ(SettingsFiles(dir), 1);

    for (const char* range : {"1-6", "3-6", "4", "2-6:2"}) {
        auto info = RunImporthost(std::string("info --json --frames ") + range + " " + shot);
        EXPECT_EQ(info.status, 0) << range << "\n" << info.out;
        EXPECT_THAT(info.out, HasSubstr("\"settingsFile\":\"" + Frame(dir, 1) + ".dpxsettings\"")) << range;
        EXPECT_THAT(info.out, HasSubstr("\"preset\":\"Video\"")) << range;
    }

    // A frame converted within a range is the frame converted with the shot's settings.
    TempDir out;
    ASSERT_EQ(RunImporthost("convert --frames 3-4 " + shot + " " + Quote(out / "r.####.png")).status, 0);
    ASSERT_EQ(RunImporthost("convert --preset video " + Quote(Frame(dir, 3)) + " " + Quote(out / "video.png")).status, 0);
    ASSERT_EQ(RunImporthost("convert " + Quote(Frame(dir, 3)) + " " + Quote(out / "own.png")).status, 0);
    EXPECT_EQ(fixture::ReadFile(out / "r.0003.png"), fixture::ReadFile(out / "video.png"));
    EXPECT_NE(fixture::ReadFile(out / "r.0003.png"), fixture::ReadFile(out / "own.png"));
    EXPECT_EQ(SettingsFiles(dir), 1);
}

TEST(ShotSettings, SettingsOnAShotEditTheRecordBesideItsFirstPresentFrame) {
    TempDir dir;
    WriteFrames(dir, 3, 5);
    auto r = RunImporthost("settings " + Quote(dir / "shot.%04d.dpx") + " --preset full-range --set gamma=1.5 --ok");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("shot.0003.dpx.dpxsettings"));
    EXPECT_TRUE(std::filesystem::exists(Frame(dir, 3) + ".dpxsettings"));
    EXPECT_EQ(SettingsFiles(dir), 1);

    auto show = RunImporthost("settings --show " + Quote(dir / "shot.####.dpx"));
    EXPECT_EQ(show.status, 0);
    EXPECT_THAT(show.out, HasSubstr("Custom: input 0..1023, output 0.0000..255.0000 in 8-bpc (0-255), gamma 1.5"));
    auto info = RunImporthost("info --frames 4-5 " + Quote(dir / "shot.####.dpx"));
    EXPECT_THAT(info.out, HasSubstr("gamma 1.5, rolloff 0, log off, max code 1023 (from " + Frame(dir, 3) + ".dpxsettings)"));

    TempDir empty;
    auto none = RunImporthost("settings " + Quote(empty / "shot.####.dpx") + " --preset video --ok");
    EXPECT_EQ(none.status, 1);
    EXPECT_THAT(none.out, HasSubstr("no frames found"));
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

TEST(ShotSettings, AFrameWithItsOwnSettingsIsPointedOutNotCounted) {
    TempDir dir;
    WriteFrames(dir, 1, 4);
    const std::string shot = Quote(dir / "shot.####.dpx");
    auto plain = RunImporthost("info " + shot);
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(RunImporthost("settings " + shot + " --preset video --ok").status, 0);
    ASSERT_EQ(RunImporthost("settings " + Quote(Frame(dir, 3)) + " --preset full-range --ok").status, 0);

    auto info = RunImporthost("info " + shot);
    EXPECT_EQ(info.status, plain.status) << info.out;
    EXPECT_THAT(info.out, HasSubstr("differs         frame 3: its own settings, Full Range"));
    EXPECT_THAT(info.out, HasSubstr("complete: 4 frames, no problems; 1 with settings of their own"));
    EXPECT_THAT(info.out, Not(HasSubstr("frame 2: its own")));
    auto json = RunImporthost("info --json " + shot);
    EXPECT_THAT(json.out, HasSubstr("\"ownSettings\":[{\"frame\":3,\"settings\":\"Full Range\",\"file\":\"" +
                                    Frame(dir, 3) + ".dpxsettings\"}]"));
    EXPECT_THAT(json.out, HasSubstr("\"problems\":0"));

    // convert names the frame, --quiet or not, and honours its record.
    TempDir out;
    for (const char* quiet : {"", "--quiet "}) {
        auto conv = RunImporthost(std::string("convert ") + quiet + shot + " " + Quote(out / "o.####.png"));
        EXPECT_EQ(conv.status, 0) << conv.out;
        EXPECT_THAT(conv.out, HasSubstr("with settings of their own: frame 3 (Full Range)")) << quiet;
    }
    ASSERT_EQ(RunImporthost("convert " + Quote(Frame(dir, 3)) + " " + Quote(out / "own.png")).status, 0);
    ASSERT_EQ(RunImporthost("convert --preset video " + Quote(Frame(dir, 2)) + " " + Quote(out / "video.png")).status, 0);
    EXPECT_EQ(fixture::ReadFile(out / "o.0003.png"), fixture::ReadFile(out / "own.png"));
    EXPECT_EQ(fixture::ReadFile(out / "o.0002.png"), fixture::ReadFile(out / "video.png"));

    // A preset replaces every record for the run, frame 3's too: the summary
    // says what was used.
    auto preset = RunImporthost("convert --preset standard " + shot + " " + Quote(out / "s.####.png"));
    EXPECT_EQ(preset.status, 0) << preset.out;
    EXPECT_THAT(preset.out, HasSubstr("every frame with --preset standard; settings of their own not used: frame 3 "
                                      "(Full Range)"));
    EXPECT_THAT(preset.out, Not(HasSubstr("with settings of their own: frame 3")));
    ASSERT_EQ(RunImporthost("convert --preset standard " + Quote(Frame(dir, 2)) + " " + Quote(out / "std.png")).status, 0);
    EXPECT_EQ(fixture::ReadFile(out / "s.0003.png"), fixture::ReadFile(out / "std.png"));
}

// Each frame reads its record when the run starts, so settings saved while
// it runs change none of its frames, and the summary says so. The frames go
// to a pipe larger than its buffer on one thread: the save lands after the
// first frame, before any other is converted.
TEST(ShotSettings, SettingsSavedDuringARunChangeNoneOfItsFrames) {
    TempDir dir;
    WriteFrames(dir, 1, 4, 256, 64);
    const std::string shot = Quote(dir / "shot.####.dpx");
    ASSERT_EQ(RunImporthost("settings " + shot + " --preset video --ok").status, 0);
    ASSERT_EQ(RunImporthost("settings " + Quote(Frame(dir, 3)) + " --preset full-range --ok").status, 0);
    const std::string run = "convert --threads 1 " + shot + " -";
    const SplitResult before = RunSeparately(run);
    ASSERT_EQ(before.status, 0) << before.err;

    const SplitResult during = RunSeparately(run, [&] {
        EXPECT_EQ(RunImporthost("settings " + shot + " --preset standard --ok").status, 0);
        EXPECT_EQ(RunImporthost("settings " + Quote(Frame(dir, 3)) + " --preset standard --ok").status, 0);
    });
    EXPECT_EQ(during.status, 0) << during.err;
    EXPECT_TRUE(during.out == before.out) << "frames converted with the record saved during the run";
    for (const int n : {1, 3})
        EXPECT_THAT(during.err, HasSubstr(Frame(dir, n) + ".dpxsettings changed during the run; the run kept the "
                                                          "record it started with"));
    EXPECT_THAT(during.err, HasSubstr("with settings of their own: frame 3 (Full Range)"));

    const SplitResult after = RunSeparately(run);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_FALSE(after.out == before.out) << "the records saved do not change the frames";
    EXPECT_THAT(after.err, Not(HasSubstr("changed during the run")));
}

} // namespace
