// What farm submit writes and refuses, without a cluster: the job's script
// run by hand as Slurm would run its tasks, and stand-in sbatch commands.
#include "FakeSlurm.h"
#include "FarmShot.h"
#include "Spawn.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace farmtest;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

TEST(FarmScript, TasksConvertAsConvertDoesWhateverTheFolderIsCalled) {
    TempDir tmp;
    // A shell expands $SHOT and splits at the space unless every name is quoted.
    const fs::path shotDir = tmp.path() / "night $SHOT 01", outDir = tmp.path() / "out $SHOT";
    WriteShot(shotDir, 1, 10);
    ASSERT_EQ(RunProgram(Importhost({"settings", Shot(shotDir), "--preset", "video", "--ok"})).status, 0);
    fs::create_directories(outDir);
    Ran dry;
    const std::string script =
        DryRunScript(tmp, {Shot(shotDir), (outDir / "f.######.exr").string(), "--chunk", "4"}, &dry);
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_THAT(dry.err, HasSubstr("10 frames in 3 tasks of up to 4"));
    for (int task = 0; task < 3; ++task) {
        const Ran r = RunTask(script, task);
        EXPECT_EQ(r.status, 0) << task << ": " << r.Both();
    }
    EXPECT_NE(RunTask(script, 3).status, 0) << "a task the job does not have";
    const Ran local = RunProgram(Importhost({"convert", Shot(shotDir), (tmp.path() / "l.######.exr").string(), "--quiet"}));
    ASSERT_EQ(local.status, 0) << local.Both();
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(fixture::ReadFile(Image(outDir, "f", n)), fixture::ReadFile(Image(tmp.path(), "l", n))) << n;
    EXPECT_FALSE(Exists((outDir / "farm-logs").string())) << "a dry run makes no folder";
}

// A task converts with the records as they were at submission or not at all.
TEST(FarmScript, TasksRefuseWhenASettingsRecordChanged) {
    struct Case {
        const char* what;
        bool recordAtSubmission;
        std::vector<std::string> change;  // settings arguments after the shot
    } cases[] = {
        {"the shot's record edited", true, {"--preset", "standard", "--ok"}},
        {"a record saved where there was none", false, {"--preset", "video", "--ok"}},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const fs::path shotDir = tmp.path() / "shot";
        WriteShot(shotDir, 1, 4);
        if (c.recordAtSubmission) {
            ASSERT_EQ(RunProgram(Importhost({"settings", Shot(shotDir), "--preset", "video", "--ok"})).status, 0);
        }
        const std::string script = DryRunScript(tmp, {Shot(shotDir), tmp / "o.######.exr"});
        std::vector<std::string> edit{"settings", Shot(shotDir)};
        edit.insert(edit.end(), c.change.begin(), c.change.end());
        ASSERT_EQ(RunProgram(Importhost(edit)).status, 0) << c.what;
        const Ran r = RunTask(script, 0);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_THAT(r.err, HasSubstr("task 0 refused: " + Frame(shotDir, 1) + ".dpxsettings changed since the job "
                                     "was submitted"))
            << c.what;
        EXPECT_FALSE(Exists(tmp / "o.000001.exr")) << c.what;
    }
}

TEST(FarmSubmit, DryRunPrintsTheScriptAndSubmitsNothing) {
    TempDir tmp;
    WriteShot(tmp.path() / "shot", 1, 3);
    FakeSlurm slurm(tmp, "echo sbatch \"$@\" >> '" + (tmp / "calls") + "'\necho 5\n");
    const Ran r = RunProgram(Importhost({"farm", "submit", Shot(tmp.path() / "shot"), tmp / "out/o.######.exr", "--dry-run",
                                  "--partition", "long", "--sbatch=--qos=high"}),
                      slurm.Env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, StartsWith("#!/bin/sh\n"));
    EXPECT_THAT(r.err, HasSubstr("nothing submitted"));
    EXPECT_THAT(r.err, HasSubstr("--partition=long --qos=high"));
    EXPECT_FALSE(Exists(slurm.calls));
    EXPECT_FALSE(Exists(tmp / "out"));
}

// Submissions Slurm turns down leave no job, script or folder behind; one
// with nothing left to convert asks Slurm for nothing.
TEST(FarmSubmit, NothingIsLeftOfASubmissionSlurmRefused) {
    struct Case {
        const char* what;
        std::string sbatch;
        const char* said;
        const char* cancelled;  // what scancel was asked to cancel, if anything
    } cases[] = {
        {"the array refused", "echo 'sbatch: error: invalid partition specified: long' >&2\nexit 1\n",
         "invalid partition specified", nullptr},
        {"the final task refused",
         "case \"$*\" in *afterany*) echo 'sbatch: error: job limit reached' >&2; exit 1;; esac\necho 41\n",
         "job limit reached", "scancel 41"},
        // Its error output is the reason, not what it printed before it.
        {"words on both outputs", "echo 'sbatch: reading the script'\necho 'sbatch: error: account held' >&2\nexit 1\n",
         "account held", nullptr},
        {"refused without a word", "exit 3\n", "exit status 3", nullptr},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        WriteShot(tmp.path() / "shot", 1, 3);
        FakeSlurm slurm(tmp, c.sbatch);
        fs::create_directories(tmp.path() / "out");
        const Ran r = RunProgram(Importhost({"farm", "submit", Shot(tmp.path() / "shot"), tmp / "out/o.######.exr"}), slurm.Env());
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_THAT(r.err, HasSubstr(c.said)) << c.what;
        EXPECT_EQ(r.out, "") << c.what << ": no job id";
        EXPECT_FALSE(Exists(tmp / "out/farm-logs")) << c.what;
        EXPECT_EQ(Slurp(slurm.calls), c.cancelled ? std::string(c.cancelled) + "\n" : "") << c.what;
    }

    TempDir tmp;
    WriteShot(tmp.path() / "shot", 1, 2);
    ASSERT_EQ(RunProgram(Importhost({"convert", Shot(tmp.path() / "shot"), tmp / "o.######.exr", "--quiet"})).status, 0);
    FakeSlurm slurm(tmp, "echo called >> '" + (tmp / "calls") + "'\necho 1\n");
    const Ran r = RunProgram(Importhost({"farm", "submit", Shot(tmp.path() / "shot"), tmp / "o.######.exr"}), slurm.Env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("nothing to submit"));
    EXPECT_FALSE(Exists(slurm.calls));
}

TEST(FarmCommands, WrongArgumentsAreUsageErrorsAndLostJobsFailures) {
    TempDir tmp;
    const fs::path shotDir = tmp.path() / "shot";
    WriteShot(shotDir, 1, 2);
    const std::string shot = Shot(shotDir), out = tmp / "o.######.exr";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
    } cases[] = {
        {{"submit", Frame(shotDir, 1), out}, 2, "is one file"},
        {{"submit", shot, tmp / "o.######.tif"}, 2, "must end in .png or .exr"},
        {{"submit", shot, tmp / "o.exr"}, 2, "frame number"},
        {{"submit", shot, out, "--depth", "8"}, 2, "--depth is for PNG"},
        {{"submit", shot, out, "--chunk", "0"}, 2, "--chunk"},
        {{"submit", shot, out, "--compression", "dwab:1e6"}, 2, "0 to 100000"},
        {{"submit", shot, out, "--log-dir", shotDir.string()}, 2, "the shot's own folder"},
        {{"submit", (tmp.path() / "none.######.dpx").string(), out}, 1, "no frames"},
        {{"status", "12a"}, 2, "not a job id"},
        {{"status", "123", "--log-dir", tmp.path().string()}, 1, "job 123"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"farm"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran r = RunProgram(Importhost(args), {{"XDG_STATE_HOME", tmp / "state"}});
        EXPECT_EQ(r.status, c.status) << c.args[1] << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.said)) << c.args[1];
    }
}

// A manifest is read back defensively: a damaged one is named, never
// trusted for frames it cannot justify.
TEST(FarmCommands, ADamagedManifestIsReportedNotTrusted) {
    TempDir tmp;
    const std::string valid = R"({"job":"7","summaryJob":"8","shot":"/s/shot.######.dpx","output":"/o/o.######.exr",)"
                              R"("script":"/l/job-7.sh","step":1,"alreadyThere":0,"tasks":[[[1,4]]],"records":[]})";
    const std::string cases[] = {
        "not json",
        R"({"job":"7"})",
        R"({"job":"7","summaryJob":"8","shot":"/s/shot.######.dpx","output":"/o/o.######.exr","script":"",)"
        R"("step":1,"alreadyThere":0,"tasks":[[[0,999999999999999]]],"records":[]})",
        R"({"job":"7","summaryJob":"8","shot":"/s/shot.######.dpx","output":"/o/o.######.exr","script":"",)"
        R"("step":0,"alreadyThere":0,"tasks":[[[1,4]]],"records":[]})",
        R"({"job":"7","summaryJob":"8","shot":"/s/shot.######.dpx","output":"/o/o.######.exr","script":"",)"
        R"("step":1,"alreadyThere":0,"tasks":[[[4,1]]],"records":[]})",
        // Gaps that overlap or run backwards could count past any number.
        R"({"job":"7","summaryJob":"8","shot":"/s/shot.######.dpx","output":"/o/o.######.exr","script":"",)"
        R"("step":1,"alreadyThere":0,"tasks":[[[1,4]]],"gaps":[[5,999999999999999999],[5,999999999999999999]],)"
        R"("records":[]})",
        R"({"job":"7","summaryJob":"8","shot":"/s/shot.######.dpx","output":"/o/o.######.exr","script":"",)"
        R"("step":1,"alreadyThere":0,"tasks":[[[1,4]]],"gaps":[[9,5]],"records":[]})",
        R"({"job":"7","summaryJob":"8","shot":"/s/shot.######.dpx","output":"/o/o.######.exr","script":"",)"
        R"("step":1,"alreadyThere":0,"tasks":[[[1,4]]],"gaps":"5-9","records":[]})",
    };
    for (const std::string& text : cases) {
        std::ofstream(tmp / "job-7.json") << text;
        const Ran r = RunProgram(Importhost({"farm", "status", "7", "--log-dir", tmp.path().string()}), {{"PATH", "/nonexistent"}});
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_THAT(r.err, HasSubstr("damaged job manifest")) << text;
    }
    // The valid one, with Slurm out of reach and no image there: not finished as far as anyone knows.
    std::ofstream(tmp / "job-7.json") << valid;
    const Ran r = RunProgram(Importhost({"farm", "status", "7", "--log-dir", tmp.path().string()}), {{"PATH", "/nonexistent"}});
    EXPECT_EQ(r.status, 1) << r.Both();
    EXPECT_THAT(r.out, HasSubstr("not known whether it still runs"));
}

// A shot named with its frames, or with one '@' a digit, and frames missing
// from it: counted and named at submission, skipped by the tasks, and still
// missing when the job's status is asked.
TEST(FarmScript, AShotsGapsAreNamedAndItsNameMayGiveItsFrames) {
    TempDir tmp;
    const fs::path shotDir = tmp.path() / "shot";
    WriteShot(shotDir, 1, 12);
    for (const int n : {4, 5, 9}) fs::remove(Frame(shotDir, n));
    const std::string shot = (shotDir / "shot.2-11@@@@@@.dpx").string(), out = tmp / "out/f.@@@@@@.exr";
    fs::create_directories(tmp.path() / "out");
    Ran dry;
    const std::string script = DryRunScript(tmp, {shot, out, "--chunk", "3"}, &dry);
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_THAT(dry.err, HasSubstr("7 frames in 3 tasks of up to 3; 3 frames missing (no file): 4-5, 9"));
    for (int task = 0; task < 3; ++task) EXPECT_EQ(RunTask(script, task).status, 0) << task;
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(Exists(Image(tmp / "out", "f", n)), n >= 2 && n <= 11 && n != 4 && n != 5 && n != 9) << n;

    const Ran both = RunProgram(Importhost({"farm", "submit", shot, out, "--frames", "2-3", "--dry-run"}));
    EXPECT_EQ(both.status, 2) << both.Both();
    EXPECT_THAT(both.err, HasSubstr("--frames cannot give others"));
    const Ran otherFrames = RunProgram(Importhost({"farm", "submit", shot, tmp / "out/f.1-11#.exr", "--dry-run"}));
    EXPECT_EQ(otherFrames.status, 2) << otherFrames.Both();
    EXPECT_THAT(otherFrames.err, HasSubstr("not the frames converted (2-11)"));

    // The job's status counts them too, from what was noted at submission.
    FakeSlurm slurm(tmp, "echo 41\n");
    slurm.Write("squeue", "exit 0\n");
    ASSERT_EQ(RunProgram(Importhost({"farm", "submit", shot, tmp / "out2/g.######.exr"}), slurm.Env()).status, 0);
    const Ran status = RunProgram(Importhost({"farm", "status", "41"}), slurm.Env());
    EXPECT_THAT(status.out, HasSubstr("10 frames in 1 task: 0 converted, 0 failed, 10 missing")) << status.out;
    EXPECT_THAT(status.out, HasSubstr("missing: frames 4-5: no file at submission")) << status.out;
    EXPECT_THAT(status.out, HasSubstr("missing: frame 9: no file at submission")) << status.out;
}

} // namespace
