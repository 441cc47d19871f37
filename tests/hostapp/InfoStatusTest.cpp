// `info` exits 0 only when every clip can be decoded, and a command whose
// output cannot be written fails instead of aborting or reporting success.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

fixture::PictureRecipe Clip() {
    fixture::PictureRecipe s;
    s.width = 32;
    s.height = 8;
    return s;
}

TEST(InfoStatus, FailsForEveryClipThatCannotBeDecoded) {
    TempDir dir;
    Clip().WriteTo(dir / "good.dpx");
    fixture::With(Clip(), [](fixture::PictureRecipe& s) { s.descriptor = 2; }).WriteTo(dir / "green.dpx");
    fixture::With(Clip(), [](fixture::PictureRecipe& s) { s.bitSize = 64; }).WriteTo(dir / "double.dpx");
    auto rle = Clip().Build();
    fixture::Poke16(rle, 806, 1, Clip().byteOrder);  // run-length encoded
    fixture::WriteFile(dir / "rle.dpx", rle);
    auto bytes = Clip().Build();
    bytes.resize(bytes.size() - 200);  // the last rows' pixels are missing
    fixture::WriteFile(dir / "short.dpx", bytes);
    Clip().WriteTo(dir / "damaged.dpx");
    fixture::WriteFile(dir / "damaged.dpx.dpxsettings", std::vector<uint8_t>(32, 0xEE));

    struct Case {
        const char* file;
        int status;
        const char* says;
    } const cases[] = {
        {"good.dpx", 0, ""},
        {"green.dpx", 1, "code 9"},
        {"double.dpx", 1, "code 35"},
        {"rle.dpx", 1, "code 35"},
        {"short.dpx", 1, "its frame cannot be decoded"},
        {"damaged.dpx", 1, "damaged"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunImporthost("info " + Quote(dir / c.file));
        EXPECT_EQ(r.status, c.status) << c.file << "\n" << r.out;
        EXPECT_THAT(r.out, HasSubstr(c.says)) << c.file;
        const RunResult j = RunImporthost("info --json " + Quote(dir / c.file));
        EXPECT_EQ(j.status, c.status) << c.file << " --json";
    }
    // One refused clip among good ones fails the run.
    EXPECT_EQ(RunImporthost("info " + Quote(dir / "good.dpx") + " " + Quote(dir / "short.dpx")).status, 1);
}

// A clip of a form the importer does not read: every command that opens it
// names the header field in the same words, alone and as a frame of a shot.
TEST(InfoStatus, EveryCommandNamesTheFieldTheImporterDoesNotRead) {
    TempDir dir;
    auto rle = Clip().Build(), signedData = Clip().Build();
    fixture::Poke16(rle, 806, 1, Clip().byteOrder);
    fixture::Poke32(signedData, 780, 1, Clip().byteOrder);
    const std::pair<std::vector<uint8_t>, std::string> files[] = {
        {rle, "unsupported bit depth or image layout (code 35): element 1 encoding 1 (run-length)"},
        {signedData, "unsupported bit depth or image layout (code 35): element 1 data sign 1 (signed)"},
    };
    for (const auto& [bytes, words] : files) {
        SCOPED_TRACE(words);
        std::filesystem::create_directories(dir / "shot");
        fixture::WriteFile(dir / "c.dpx", bytes);
        fixture::WriteFile(dir / "shot/s.0001.dpx", bytes);
        const std::string clip = Quote(dir / "c.dpx"), shot = Quote(dir / "shot/s.####.dpx");
        for (const std::string& args :
             {"info " + clip, "info --pixel 1,1 " + clip, "convert " + clip + " " + Quote(dir / "o.png"),
              "settings " + clip + " --preset video --ok", "settings " + clip + " --export-lut " + Quote(dir / "l.cube"),
              "bench " + clip + " --frames 1", "info " + shot, "convert " + shot + " " + Quote(dir / "o.####.exr")}) {
            const RunResult r = RunImporthost(args);
            EXPECT_EQ(r.status, 1) << args << "\n" << r.out;
            EXPECT_THAT(r.out, HasSubstr(words)) << args;
        }
    }
}

TEST(InfoStatus, UnwritableOutputFailsWithStatusOne) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    Clip().WriteTo(dir / "good.dpx");
    const std::string clip = Quote(dir / "good.dpx");
    // Standard error to the pipe, standard output to the full device.
    for (const std::string& args : {"info " + clip, "info --json " + clip, std::string("formats")}) {
        const std::string cmd = std::string("'") + IMPORTHOST_PATH + "' " + args + " 2>&1 >/dev/full";
        const RunResult run = RunShell(cmd);
        const std::string& said = run.out;
        EXPECT_EQ(run.status, 1) << args << "\n" << said;
        EXPECT_THAT(said, HasSubstr("cannot write to standard output")) << args;
    }
    // Nothing can be said when standard error is full too; the status still tells.
    const std::string cmd = std::string("'") + IMPORTHOST_PATH + "' info " + Quote(dir / "missing.dpx") +
                            " 2>/dev/full >/dev/full";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
}

// A time-code break is reported, not a failure: info exits 0 as convert
// does; a missing frame still fails it.
TEST(InfoStatus, ATimecodeBreakAloneIsNoFailure) {
    TempDir dir;
    const uint32_t codes[] = {0x01000000, 0x01000001, 0x01000005};  // 01:00:00:05 where :02 follows
    for (int i = 0; i < 3; ++i)
        fixture::With(Clip(), [&](fixture::PictureRecipe& s) { s.frameRate = 24.0f; s.timeCode = codes[i]; })
            .WriteTo(dir / ("shot.000" + std::to_string(i + 1) + ".dpx"));
    const std::string shot = Quote(dir / "shot.####.dpx");
    const RunResult info = RunImporthost("info " + shot);
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_THAT(info.out, HasSubstr("frame 3: 01:00:00:05 where 01:00:00:02 follows"));
    EXPECT_EQ(RunImporthost("info --json " + shot).status, 0);
    EXPECT_EQ(RunImporthost("convert " + shot + " " + Quote(dir / "o.####.png")).status, 0);
    std::filesystem::remove(dir / "shot.0002.dpx");
    EXPECT_EQ(RunImporthost("info " + shot).status, 1);
}

TEST(InfoStatus, ShotInfoSaysWhatTheFramesAre) {
    TempDir dir;
    for (int n = 1; n <= 2; ++n) Clip().WriteTo(dir / ("shot.000" + std::to_string(n) + ".dpx"));
    const RunResult r = RunImporthost("info " + Quote(dir / "shot.####.dpx"));
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* line : {"  format          DPX, big-endian\n", "  bit depth       10, filled\n",
                             "  frame size      32 x 8\n", "  layouts         rgb10 (from frame 1)\n"})
        EXPECT_THAT(r.out, HasSubstr(line));
}

// --pixel outside the picture says so on standard error, not only in the report.
TEST(InfoStatus, PixelOutsideThePictureIsNamedOnStandardError) {
    TempDir dir;
    Clip().WriteTo(dir / "c.dpx");
    const SplitResult r = RunSeparately("info " + Quote(dir / "c.dpx") + " --pixel 32,0");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("pixel 32,0 is outside the 32 x 8 picture"));
    EXPECT_EQ(RunSeparately("info " + Quote(dir / "c.dpx") + " --pixel 31,7").status, 0);
}

} // namespace
