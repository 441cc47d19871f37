// convert --progress FILE: the progress file is an output like any other.
// Naming an input (a shot's frame too), a settings file, another output or
// the raw stream is refused before anything is touched; a progress file that
// cannot be written fails the run.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Folder {
    TempDir dir;
    std::string clip = dir / "c.dpx";
    std::string shot = dir / "s.####.dpx";
    Folder() {
        fixture::PictureRecipe{}.WriteTo(clip);
        for (int n = 1; n <= 3; ++n) fixture::PictureRecipe{}.WriteTo(dir / fmt::format("s.{:04d}.dpx", n));
        std::ofstream(dir / "s.0001.dpx.dpxsettings") << "kept";
        fs::create_symlink(clip, dir / "link.dpx");
        fs::create_hard_link(clip, dir / "hard.dpx");
    }
    std::string Q(const std::string& name) const { return Quote(dir / name); }
    // Each file's name and a digest of its bytes.
    std::vector<std::pair<std::string, std::size_t>> Snapshot() const {
        std::vector<std::pair<std::string, std::size_t>> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            out.emplace_back(e.path().filename(), fs::is_symlink(e.path()) ? 0 : std::hash<std::string>{}(Contents(e.path())));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(ProgressTarget, RefusedWhenItNamesAnyOtherFileOfTheRun) {
    Folder f;
    const std::string clip = Quote(f.clip), shot = Quote(f.shot);
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"convert " + clip + " " + f.Q("o.png") + " --progress " + clip, "c.dpx"},
        {"convert " + clip + " " + f.Q("o.png") + " --progress " + f.Q("link.dpx"), "link.dpx"},
        {"convert " + clip + " " + f.Q("o.png") + " --progress " + f.Q("hard.dpx"), "hard.dpx"},
        {"convert " + clip + " " + f.Q("o.png") + " --progress " + f.Q("o.png"), "o.png"},
        {"convert " + clip + " " + f.Q("o.png") + " --progress " + f.Q("c.dpx.dpxsettings"), "c.dpx.dpxsettings"},
        {"convert " + shot + " " + f.Q("o.####.png") + " --progress " + f.Q("s.0002.dpx"), "s.0002.dpx"},
        {"convert " + shot + " " + f.Q("o.####.png") + " --progress " + f.Q("s.0001.dpx.dpxsettings"), "dpxsettings"},
        {"convert " + shot + " " + f.Q("o.####.png") + " --progress " + f.Q("o.0003.png"), "o.0003.png"},
        {"convert " + shot + " " + f.Q("o.####.png") + " --dry-run --progress " + f.Q("s.0003.dpx"), "s.0003.dpx"},
        // The raw stream by another name: standard output is this pipe.
        {"convert " + clip + " - --progress /dev/stdout", "standard output"},
    };
    const auto before = f.Snapshot();
    for (const auto& c : cases) {
        const RunResult r = RunImporthost(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out.substr(0, 400);
        EXPECT_THAT(r.out.substr(0, 400), HasSubstr("--progress")) << c.args;
        EXPECT_THAT(r.out.substr(0, 400), HasSubstr(c.says)) << c.args;
        EXPECT_TRUE(f.Snapshot() == before) << c.args;
    }
}

TEST(ProgressTarget, RawStreamToAFileIsNotTheProgressFile) {
    Folder f;
    const std::string raw = f.dir / "frames.raw";
    // Standard error goes there too, so the refusal is all the file holds.
    const RunResult r = RunImporthost("convert " + Quote(f.clip) + " - --progress " + Quote(raw) + " >" + Quote(raw));
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(Contents(raw), HasSubstr("standard output"));
    EXPECT_THAT(Contents(raw), Not(HasSubstr("frame=")));
}

TEST(ProgressTarget, AFailingProgressWriteFailsTheRun) {
    Folder f;
    const RunResult image = RunImporthost("convert " + Quote(f.clip) + " " + f.Q("o.png") + " --progress /dev/full");
    EXPECT_EQ(image.status, 1) << image.out;
    EXPECT_THAT(image.out, HasSubstr("/dev/full: cannot write the progress"));
    EXPECT_EQ(RunImporthost("convert " + Quote(f.clip) + " - --progress /dev/full >/dev/null").status, 1);
    // A progress file of its own is written as before.
    const RunResult ok = RunImporthost("convert " + Quote(f.clip) + " " + f.Q("o.png") + " --progress " + f.Q("p.txt"));
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_THAT(Contents(f.dir / "p.txt"), HasSubstr("progress=end\n"));
}

} // namespace
