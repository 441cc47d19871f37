// farm submit makes the images' folder as it makes its log folder, and a
// submission that fails takes back every folder it made.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

TEST(FarmSubmitFolder, AFailedSubmitLeavesNoFolderItMade) {
    TempDir dir;
    for (int n = 1; n <= 2; ++n) fixture::PictureRecipe().WriteTo(dir / fmt::format("shot.{:04d}.dpx", n));
    // An sbatch that refuses every job.
    std::filesystem::create_directory(dir / "bin");
    {
        // This stands in for the cluster's command: it prints an error to standard error and fails
        // whatever it is given, so no Slurm is needed.
        const std::string script = "#!/bin/sh\necho 'sbatch: error: invalid partition specified' >&2\nexit 1\n";
        fixture::WriteFile(dir / "bin/sbatch", std::vector<uint8_t>(script.begin(), script.end()));
    }
    // Without the execute permission the search through PATH would pass this file over.
    std::filesystem::permissions(dir / "bin/sbatch", std::filesystem::perms::owner_all);
    // The folder goes first, so this sbatch is found before an installed one. The rest of PATH
    // stays, left for the shell to expand.
    const std::string path = "PATH=" + Quote(dir / "bin") + ":\"$PATH\" ";
    // Runs once with the default log folder and once with a nested one. The second run starts
    // without renders, because the first had to remove it.
    for (const std::string& logDir : {std::string(), " --log-dir " + Quote(dir / "logs/deep")}) {
        SCOPED_TRACE(logDir);
        const std::string cmd = std::string("farm submit ") + Quote(dir / "shot.####.dpx") + " " +
                                Quote(dir / "renders/v1/o.####.exr") + logDir;
        const std::string shell = path + "'" + IMPORTHOST_PATH + "' " + cmd + " 2>&1";
        const RunResult run = RunShell(shell);
        const std::string& said = run.out;
        EXPECT_EQ(run.status, 1) << said;
        EXPECT_THAT(said, HasSubstr("invalid partition"));
        // The images were to go into renders/v1, so the absence of renders shows that both levels
        // were taken back.
        EXPECT_FALSE(std::filesystem::exists(dir / "renders")) << said;
        EXPECT_FALSE(std::filesystem::exists(dir / "logs")) << said;
    }
}

} // namespace
