// A named pipe where a clip or a shot's frame should be: every command that
// reads it names it and goes on, none waits for a writer that never comes.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using ::testing::HasSubstr;

// importhost under a time limit: a run that hangs ends with 124.
RunResult RunLimited(const std::string& args) {
    RunResult r;
    const std::string cmd = fmt::format("timeout 5 '{}' {} 2>&1", IMPORTHOST_PATH, args);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(FifoInput, NamedAndPassedOver) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.dpx").c_str(), 0644), 0);
    for (int n : {1, 3}) fixture::PictureRecipe{}.WriteTo(dir / fmt::format("s.{:04d}.dpx", n));
    ASSERT_EQ(::mkfifo((dir / "s.0002.dpx").c_str(), 0644), 0);
    const std::string pipe = Quote(dir / "pipe.dpx"), shot = Quote(dir / "s.####.dpx");
    const std::string cases[] = {
        "info " + pipe,
        "info " + pipe + " --json",
        "info " + pipe + " --stats",
        "info " + pipe + " --pixel 0,0",
        "info " + shot,
        "info " + shot + " --json",
        "convert " + pipe + " " + Quote(dir / "o.png"),
        "convert " + shot + " " + Quote(dir / "o.####.png"),
    };
    for (const std::string& args : cases) {
        const RunResult r = RunLimited(args);
        EXPECT_EQ(r.status, 1) << args << "\n" << r.out;
        EXPECT_THAT(r.out, HasSubstr("not a regular file")) << args;
    }
}

} // namespace
