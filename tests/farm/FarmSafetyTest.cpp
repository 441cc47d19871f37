// farm submit when Slurm half answers: a job that may still exist is never
// left without its script and manifest, sbatch's answers are read whatever
// their form, options that would land where sbatch takes the script are
// refused, and tasks refuse frames that gained a settings record of their own.
#include "FakeSlurm.h"
#include "FarmShot.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

using namespace farmtest;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// sbatch that notes its calls, answers the array with `arrayAnswer` and the
// final task with `finalAnswer` (an empty one fails it), and keeps the
// array's script name for a stand-in squeue.
std::string Sbatch(const TempDir& tmp, const std::string& arrayAnswer, const std::string& finalAnswer) {
    const std::string calls = tmp / "calls", script = tmp / "script";
    std::string body = "echo sbatch \"$@\" >> '" + calls + "'\n";
    body += "case \"$*\" in *afterany*) ";
    body += finalAnswer.empty() ? "echo 'sbatch: error: job limit reached' >&2; exit 1;;"
                                : "echo '" + finalAnswer + "'; exit 0;;";
    body += " esac\nfor last; do :; done\necho \"$last\" > '" + script + "'\necho '" + arrayAnswer + "'\n";
    return body;
}

std::vector<std::string> LogFiles(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FarmRollBack, AJobThatMayStillExistKeepsItsScriptAndManifest) {
    struct Case {
        const char* what;
        const char* scancel;  // body; null: no scancel on PATH
    } cases[] = {
        {"scancel fails", "echo 'scancel: error: Unable to contact slurm controller' >&2\nexit 1\n"},
        {"no scancel", nullptr},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        WriteShot(tmp.path() / "shot", 1, 3);
        fs::create_directories(tmp.path() / "out");
        FakeSlurm slurm(tmp, Sbatch(tmp, "4001", ""));
        if (c.scancel) slurm.Write("scancel", c.scancel);
        else fs::remove(slurm.bin + "/scancel");
        const Ran r =
            RunProgram(Importhost({"farm", "submit", Shot(tmp.path() / "shot"), tmp / "out/o.######.exr"}), slurm.Env());
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_THAT(r.err, HasSubstr("job limit reached")) << c.what;
        EXPECT_THAT(r.err, Not(HasSubstr("job 4001 cancelled"))) << c.what;
        EXPECT_THAT(r.err, HasSubstr("scancel 4001")) << c.what;
        EXPECT_EQ(LogFiles(tmp.path() / "out/farm-logs"), (std::vector<std::string>{"job-4001.json", "job-4001.sh"}))
            << c.what;
        // farm status follows the job from what was kept.
        const Ran status = RunProgram(
            Importhost({"farm", "status", "4001", "--log-dir", tmp / "out/farm-logs"}), {{"PATH", "/nonexistent"}});
        EXPECT_THAT(status.out, HasSubstr("job 4001")) << c.what << "\n" << status.err;
    }
}

TEST(FarmRollBack, EveryFormOfSbatchsAnswerNamesTheJob) {
    struct Case {
        const char* what;
        std::string arrayAnswer, finalAnswer;
        const char* squeue;  // body of a stand-in squeue, or null for none
        int status;
        const char* printed;    // the job id on standard output
        const char* cancelled;  // the job scancel was asked to cancel
    } cases[] = {
        {"the plain answer", "Submitted batch job 12", "Submitted batch job 13", nullptr, 0, "12\n", nullptr},
        {"the parsable answer with a cluster", "12;north", "13;north", nullptr, 0, "12\n", nullptr},
        {"the plain answer, final task refused", "Submitted batch job 12", "", nullptr, 1, "", "12"},
        {"no id, the job found by its script", "queued", "78", "printf '77|%s\\n' \"$(cat '{script}')\"\n", 0, "77\n",
         nullptr},
        {"no id for the final task, found by its script", "12", "queued", "printf '78|%s\\n' '{logs}/job-12.sh'\n", 0,
         "12\n", nullptr},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        WriteShot(tmp.path() / "shot", 1, 3);
        fs::create_directories(tmp.path() / "out");
        FakeSlurm slurm(tmp, Sbatch(tmp, c.arrayAnswer, c.finalAnswer));
        if (c.squeue) {
            std::string body = c.squeue;
            if (const auto at = body.find("{script}"); at != std::string::npos) body.replace(at, 8, tmp / "script");
            if (const auto at = body.find("{logs}"); at != std::string::npos) body.replace(at, 6, tmp / "out/farm-logs");
            slurm.Write("squeue", body);
        }
        const Ran r =
            RunProgram(Importhost({"farm", "submit", Shot(tmp.path() / "shot"), tmp / "out/o.######.exr"}), slurm.Env());
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(r.out, c.printed) << c.what;
        const std::string calls = Slurp(slurm.calls);
        if (c.cancelled) {
            EXPECT_THAT(calls, HasSubstr(std::string("scancel ") + c.cancelled)) << c.what;
            EXPECT_FALSE(Exists(tmp / "out/farm-logs")) << c.what;
        } else {
            EXPECT_THAT(calls, Not(HasSubstr("scancel"))) << c.what;
            EXPECT_THAT(calls, HasSubstr("--dependency=afterany:" + std::string(c.printed).substr(0, 2))) << c.what;
            EXPECT_THAT(Slurp(tmp / "out/farm-logs/job-" + std::string(c.printed).substr(0, 2) + ".json"),
                        AllOf(HasSubstr(R"("summaryJob": ")"), Not(HasSubstr(R"("summaryJob": "")"))))
                << c.what;
        }
    }
}

// sbatch said nothing that names a job and Slurm cannot be asked: a job may
// exist, so its script stays and the user is told how to find it.
TEST(FarmRollBack, AnAnswerWithoutAJobKeepsTheScript) {
    TempDir tmp;
    WriteShot(tmp.path() / "shot", 1, 3);
    fs::create_directories(tmp.path() / "out");
    FakeSlurm slurm(tmp, Sbatch(tmp, "queued", "78"));
    slurm.Write("squeue", "echo 'squeue: error: Unable to contact slurm controller' >&2\nexit 1\n");
    const Ran r =
        RunProgram(Importhost({"farm", "submit", Shot(tmp.path() / "shot"), tmp / "out/o.######.exr"}), slurm.Env());
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("queued"));
    EXPECT_THAT(r.err, HasSubstr("squeue"));
    const auto kept = LogFiles(tmp.path() / "out/farm-logs");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_THAT(r.err, HasSubstr(kept[0]));
}

TEST(FarmSubmit, SbatchOptionsMustBeOptions) {
    TempDir tmp;
    WriteShot(tmp.path() / "shot", 1, 3);
    FakeSlurm slurm(tmp, Sbatch(tmp, "5", "6"));
    for (const char* value : {"qos=high", "", "high"}) {
        const Ran r = RunProgram(Importhost({"farm", "submit", Shot(tmp.path() / "shot"), tmp / "out/o.######.exr",
                                             std::string("--sbatch=") + value}),
                                 slurm.Env());
        EXPECT_EQ(r.status, 2) << value << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr("--sbatch")) << value;
    }
    EXPECT_FALSE(Exists(slurm.calls));
    EXPECT_FALSE(Exists(tmp / "out"));
}

// A frame's own record that appears after submission would change its frame:
// the task refuses, as for the shot's record.
TEST(FarmScript, TasksRefuseAFrameThatGainedARecordOfItsOwn) {
    TempDir tmp;
    const fs::path shotDir = tmp.path() / "shot";
    WriteShot(shotDir, 1, 4);
    ASSERT_EQ(RunProgram(Importhost({"settings", Frame(shotDir, 2), "--preset", "video", "--ok"})).status, 0);
    const std::string script = DryRunScript(tmp, {Shot(shotDir), tmp / "o.######.exr"});
    ASSERT_EQ(RunProgram(Importhost({"settings", Frame(shotDir, 3), "--preset", "video", "--ok"})).status, 0);
    const Ran r = RunTask(script, 0);
    EXPECT_EQ(r.status, 1) << r.Both();
    EXPECT_THAT(r.err, HasSubstr("task 0 refused: " + Frame(shotDir, 3) + ".dpxsettings changed since the job was "
                                 "submitted"));
    EXPECT_FALSE(Exists(tmp / "o.000001.exr"));

    // Without the new record the same script converts every frame.
    fs::remove(Frame(shotDir, 3) + ".dpxsettings");
    const Ran again = RunTask(script, 0);
    EXPECT_EQ(again.status, 0) << again.Both();
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(Exists(Image(tmp.path(), "o", n))) << n;
}

} // namespace

namespace {

// farm status from a manifest and a task log written by hand: each frame's
// failure from the first log line naming its input, in one reading of the
// log, and a named pipe where a job's file should be is reported, not waited on.
TEST(FarmStatus, FailuresComeFromTheLinesNamingEachFrame) {
    TempDir tmp;
    const std::string shot = tmp / "s/shot.######.dpx", logs = tmp.path().string();
    std::ofstream(tmp / "job-7.json")
        << R"({"job":"7","summaryJob":"8","shot":")" << shot << R"(","output":")" << (tmp / "o/o.######.exr")
        << R"(","script":"","step":1,"alreadyThere":0,"tasks":[[[1,6]]],"records":[]})";
    std::ofstream(tmp / "job-7.task-0.log")
        << "importhost farm: task 0: frames 1-6\n"
        << "importhost: " << tmp / "s/shot.000002.dpx" << ": cannot decode (code 35)\n"
        << "importhost: " << tmp / "s/shot.000004.dpx" << " to shot.000005.dpx: missing (2 frames)\n"
        << "importhost: " << tmp / "s/shot.000002.dpx" << ": said again\n"
        << "importhost farm: task 0 ended with exit status 1\n";
    const Ran r = RunProgram(Importhost({"farm", "status", "7", "--log-dir", logs}), {{"PATH", "/nonexistent"}});
    EXPECT_EQ(r.status, 1) << r.Both();
    EXPECT_THAT(r.out, HasSubstr("failed: frame 2: " + (tmp / "s/shot.000002.dpx") + ": cannot decode (code 35)"));
    EXPECT_THAT(r.out, HasSubstr("failed: frame 4: " + (tmp / "s/shot.000004.dpx") + " to shot.000005.dpx: missing"));
    EXPECT_THAT(r.out, Not(HasSubstr("said again")));
    EXPECT_THAT(r.out, HasSubstr("6 frames in 1 task: 0 converted, 6 failed"));

    // Status with the job's file `name` a named pipe, under a time limit.
    auto statusWithPipe = [&](const char* name) {
        fs::remove(tmp / name);
        EXPECT_EQ(::mkfifo((tmp / name).c_str(), 0644), 0);
        return RunProgram(
            {"timeout", "10", IMPORTHOST_PATH, "--plugin", IMPORTER_PLUGIN_PATH, "farm", "status", "7", "--log-dir", logs},
            {{"PATH", "/usr/bin:/bin"}});
    };
    const Ran pipeLog = statusWithPipe("job-7.task-0.log");
    EXPECT_EQ(pipeLog.status, 1) << pipeLog.Both();
    const Ran pipeManifest = statusWithPipe("job-7.json");
    EXPECT_EQ(pipeManifest.status, 1) << pipeManifest.Both();
    EXPECT_THAT(pipeManifest.err, HasSubstr("not a regular file"));
}

} // namespace
