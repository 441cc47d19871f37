// The project's own tools answer --help and refuse what they do not take
// (exit 2) before they write anything.
#include "RunImporthost.h"
#include "TempDir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// Each tool beside importhost, and arguments it takes but for one unknown option.
struct Tool {
    const char* name;
    const char* unknownAmongGood;
    bool bench = false;  // built only with the benchmarks (not in the sanitizer builds)
};
const Tool kTools[] = {
    {"make_samples", "out --bogus"},
    {"make_frames", "out.dpx 16 4 dpx10be --bogus"},
    {"make_rule_files", ". --bogus"},
    {"pack_resources", "m s b out --bogus"},
    {"plain_decoder", "in.dpx bgra8 --bogus", true},
    {"bench_floor", "--frame-bytes=16 --bogus", true},
    {"bench_kernels", "--benchmark_filter=none --bogus", true},
    {"grain_frames", "f.dpx 10 1 --bogus", true},
};

TEST(ToolCommandLine, HelpAndUnknownOptions) {
    const std::filesystem::path bin = std::filesystem::path(IMPORTHOST_PATH).parent_path();
    for (const Tool& t : kTools) {
        if (t.bench && !IMPORTER_BENCH_BUILT) continue;
        SCOPED_TRACE(t.name);
        TempDir dir;
        const std::string run = "cd " + Quote(dir.path().string()) + " && " + Quote((bin / t.name).string()) + " ";
        const RunResult help = RunShell(run + "--help 2>&1");
        EXPECT_EQ(help.status, 0) << help.out;
        EXPECT_THAT(help.out, HasSubstr(t.name));
        for (const std::string args : {"--bogus", t.unknownAmongGood}) {
            const RunResult r = RunShell(run + args + " 2>&1");
            EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
            EXPECT_THAT(r.out, HasSubstr("--bogus")) << args;
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a refused run wrote something";
    }
    // A bad value is a usage error too, not a zero-sized frame.
    TempDir dir;
    const RunResult zero = RunShell(Quote((bin / "make_frames").string()) + " " + Quote(dir / "f.dpx") + " 0 4 dpx10be 2>&1");
    EXPECT_EQ(zero.status, 2) << zero.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "f.dpx"));
}

} // namespace
