// `info` exits 0 only when every clip can be decoded, and a command whose
// output cannot be written fails instead of aborting or reporting success.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

fixture::ImageSpec Clip() {
    fixture::ImageSpec s;
    s.width = 32;
    s.height = 8;
    return s;
}

TEST(InfoStatus, FailsForEveryClipThatCannotBeDecoded) {
    TempDir dir;
    Clip().WriteTo(dir / "good.dpx");
    fixture::With(Clip(), [](fixture::ImageSpec& s) { s.descriptor = 2; }).WriteTo(dir / "green.dpx");
    fixture::With(Clip(), [](fixture::ImageSpec& s) { s.bitSize = 64; }).WriteTo(dir / "double.dpx");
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

TEST(InfoStatus, UnwritableOutputFailsWithStatusOne) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    Clip().WriteTo(dir / "good.dpx");
    const std::string clip = Quote(dir / "good.dpx");
    // Standard error to the pipe, standard output to the full device.
    for (const std::string& args : {"info " + clip, "info --json " + clip, std::string("formats")}) {
        const std::string cmd = std::string("'") + IMPORTHOST_PATH + "' " + args + " 2>&1 >/dev/full";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string said;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) said += buf;
        const int st = pclose(p);
        ASSERT_TRUE(WIFEXITED(st)) << args;
        EXPECT_EQ(WEXITSTATUS(st), 1) << args << "\n" << said;
        EXPECT_THAT(said, HasSubstr("cannot write to standard output")) << args;
    }
    // Nothing can be said when standard error is full too; the status still tells.
    const std::string cmd = std::string("'") + IMPORTHOST_PATH + "' info " + Quote(dir / "missing.dpx") +
                            " 2>/dev/full >/dev/full";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
}

} // namespace
