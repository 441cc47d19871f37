// farm submit and status through a real one-node Slurm cluster started for
// the test (SlurmCluster.h). It needs root and Slurm's packages; without
// them the tests are skipped and say why.
#include "FarmShot.h"
#include "SlurmCluster.h"
#include "Spawn.h"
#include "TempDir.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <thread>

namespace {

using namespace farmtest;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

class FarmOnSlurm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unavailable_ = new std::string(SlurmCluster::Unavailable());
        if (!unavailable_->empty()) return;
        cluster_ = new SlurmCluster;
        std::string error;
        if (!cluster_->Start(error)) *startError_ = error;
        ::setenv("XDG_STATE_HOME", (cluster_->Root() / "state-home").c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete cluster_;  // stops every daemon by its pid
        cluster_ = nullptr;
        delete unavailable_;
        unavailable_ = nullptr;
    }
    void SetUp() override {
        if (!unavailable_->empty()) GTEST_SKIP() << *unavailable_;
        ASSERT_TRUE(startError_->empty()) << *startError_;
    }

    // Submits; the job id, or "" with the failure recorded.
    static std::string Submit(const std::vector<std::string>& args, Ran* ran = nullptr) {
        std::vector<std::string> all{"farm", "submit"};
        all.insert(all.end(), args.begin(), args.end());
        const Ran r = RunProgram(Importhost(all));
        if (ran) *ran = r;
        EXPECT_EQ(r.status, 0) << r.Both();
        std::string id = r.out;
        while (!id.empty() && id.back() == '\n') id.pop_back();
        EXPECT_FALSE(id.empty()) << r.Both();
        return id;
    }

    static Ran Status(const std::string& job) { return RunProgram(Importhost({"farm", "status", job})); }

    // farm status until the job is no longer running.
    static Ran WaitForJob(const std::string& job) {
        const auto end = std::chrono::steady_clock::now() + 120s;
        Ran r = Status(job);
        while (r.status == 3 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(200ms);
            r = Status(job);
        }
        EXPECT_NE(r.status, 3) << "job " << job << " still running\n" << r.Both() << cluster_->Logs();
        return r;
    }

    static void ExpectSameImages(const fs::path& a, const fs::path& b, int first, int last) {
        for (int n = first; n <= last; ++n) {
            ASSERT_TRUE(Exists(Image(a, "f", n))) << n;
            EXPECT_EQ(fixture::ReadFile(Image(a, "f", n)), fixture::ReadFile(Image(b, "l", n))) << "frame " << n;
        }
    }

    static std::string Summary(const fs::path& outDir, const std::string& job) {
        return Slurp(outDir / "farm-logs" / ("job-" + job + ".summary"));
    }

    static inline std::string* unavailable_ = nullptr;
    static inline std::string* startError_ = new std::string;
    static inline SlurmCluster* cluster_ = nullptr;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST_F(FarmOnSlurm, AShotInFourChunksGivesTheImagesOfALocalConvert) {
    TempDir tmp;
    const fs::path shotDir = tmp.path() / "reel $REEL 1", outDir = tmp.path() / "renders $OUT";
    WriteShot(shotDir, 1, 48, 512, 256);
    ASSERT_EQ(RunProgram(Importhost({"settings", Shot(shotDir), "--preset", "video", "--ok"})).status, 0);

    auto started = std::chrono::steady_clock::now();
    const Ran local = RunProgram(Importhost({"convert", Shot(shotDir), (tmp.path() / "l.######.exr").string(), "--quiet"}));
    const double localSeconds = Seconds(started);
    ASSERT_EQ(local.status, 0) << local.Both();

    started = std::chrono::steady_clock::now();
    Ran submitted;
    const std::string job = Submit({Shot(shotDir), (outDir / "f.######.exr").string(), "--chunk", "12"}, &submitted);
    ASSERT_FALSE(job.empty());
    EXPECT_THAT(submitted.err, HasSubstr("48 frames in 4 tasks of up to 12"));
    const Ran done = WaitForJob(job);
    const double farmSeconds = Seconds(started);
    EXPECT_EQ(done.status, 0) << done.Both();
    EXPECT_THAT(done.out, HasSubstr("48 frames in 4 tasks: 48 converted, 0 failed, 0 missing"));
    ExpectSameImages(outDir, tmp.path(), 1, 48);
    EXPECT_THAT(Summary(outDir, job), HasSubstr("finished"));
    for (const auto& e : fs::directory_iterator(shotDir))
        EXPECT_THAT(e.path().filename().string(), ::testing::StartsWith("shot.0000")) << "beside the frames";
    std::cout << fmt::format("[ wall time ] 48 frames 512x256 to EXR: {:.2f} s on the one-node cluster (4 tasks, "
                             "submit to finished summary), {:.2f} s for a local convert\n",
                             farmSeconds, localSeconds);
    RecordProperty("farm_seconds", fmt::format("{:.2f}", farmSeconds));
    RecordProperty("local_seconds", fmt::format("{:.2f}", localSeconds));
}

// Waits for a task's log to say it started converting.
bool WaitForTaskStart(const fs::path& log, int task) {
    const std::string line = fmt::format("importhost farm: task {}: frames", task);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        if (Slurp(log).find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST_F(FarmOnSlurm, CancelledTasksAndADamagedFrameAreNamedAndAResubmissionConvertsOnlyWhatIsMissing) {
    TempDir tmp;
    const fs::path shotDir = tmp.path() / "shot", outDir = tmp.path() / "out";
    WriteShot(shotDir, 1, 48);
    WriteShot(shotDir, 25, 36, 1024, 778);  // task 2 takes a while, so it is cancelled midway
    ASSERT_EQ(RunProgram(Importhost({"convert", Shot(shotDir), (tmp.path() / "l.######.exr").string(), "--quiet"})).status, 0);
    const std::vector<uint8_t> goodFrame5 = fixture::ReadFile(Frame(shotDir, 5));
    std::ofstream(Frame(shotDir, 5), std::ios::trunc) << "not a picture at all";

    // Held: task 3 is cancelled before it starts, task 2 once it is converting.
    const std::vector<std::string> command{Shot(shotDir), (outDir / "f.######.exr").string(), "--chunk", "12",
                                           "--sbatch=--hold"};
    const std::string job = Submit(command);
    ASSERT_FALSE(job.empty());
    const Ran held = Status(job);
    EXPECT_EQ(held.status, 3) << held.Both();
    EXPECT_THAT(held.out, HasSubstr("running (0 tasks running, 4 pending)"));
    ASSERT_EQ(RunProgram({"scancel", job + "_3"}).status, 0);
    ASSERT_EQ(RunProgram({"scontrol", "release", job}).status, 0);
    ASSERT_TRUE(WaitForTaskStart(outDir / "farm-logs" / fmt::format("job-{}.task-2.log", job), 2)) << cluster_->Logs();
    ASSERT_EQ(RunProgram({"scancel", job + "_2"}).status, 0);
    const Ran ended = WaitForJob(job);
    EXPECT_EQ(ended.status, 1) << ended.Both();

    int convertedByTask2 = 0;
    for (int n = 25; n <= 36; ++n) convertedByTask2 += Exists(Image(outDir, "f", n)) ? 1 : 0;
    EXPECT_LT(convertedByTask2, 12) << "task 2 ended before it was cancelled";
    const std::string summary = Summary(outDir, job);
    EXPECT_THAT(summary, HasSubstr(fmt::format("{} converted, 1 failed, {} missing", 23 + convertedByTask2,
                                               12 + 12 - convertedByTask2)))
        << summary;
    EXPECT_THAT(summary, HasSubstr("failed: frame 5: " + Frame(shotDir, 5))) << summary;
    EXPECT_THAT(summary, HasSubstr("task 2 was cancelled")) << summary;
    EXPECT_THAT(summary, HasSubstr("missing: frames 37-48: task 3 did not run")) << summary;
    EXPECT_THAT(ended.out, HasSubstr("failed: frame 5: ")) << ended.out;

    std::map<int, std::pair<ino_t, long>> before;
    for (int n = 1; n <= 48; ++n)
        if (Exists(Image(outDir, "f", n))) before[n] = Identity(Image(outDir, "f", n));
    fixture::WriteFile(Frame(shotDir, 5), goodFrame5);
    Ran again;
    const std::string second = Submit(command, &again);
    ASSERT_FALSE(second.empty());
    const int missing = 48 - static_cast<int>(before.size());
    EXPECT_THAT(again.err, HasSubstr(fmt::format("{} frames in {} tasks of up to 12 ({} frames already there)", missing,
                                                 (missing + 11) / 12, before.size())));
    ASSERT_EQ(RunProgram({"scontrol", "release", second}).status, 0);
    const Ran finished = WaitForJob(second);
    EXPECT_EQ(finished.status, 0) << finished.Both();
    for (const auto& [n, identity] : before) EXPECT_EQ(Identity(Image(outDir, "f", n)), identity) << "frame " << n;
    ExpectSameImages(outDir, tmp.path(), 1, 48);
    // Nothing half-written is left from the cancelled task.
    for (const auto& e : fs::directory_iterator(outDir))
        EXPECT_THAT(e.path().filename().string(), ::testing::MatchesRegex("f\\.[0-9]{6}\\.exr|farm-logs"));
}

TEST_F(FarmOnSlurm, TasksRefuseWhenTheShotsRecordChangedAfterSubmission) {
    TempDir tmp;
    const fs::path shotDir = tmp.path() / "shot", outDir = tmp.path() / "out";
    WriteShot(shotDir, 1, 8);
    ASSERT_EQ(RunProgram(Importhost({"settings", Shot(shotDir), "--preset", "video", "--ok"})).status, 0);
    const std::string job =
        Submit({Shot(shotDir), (outDir / "f.######.exr").string(), "--chunk", "4", "--sbatch=--hold"});
    ASSERT_FALSE(job.empty());
    ASSERT_EQ(RunProgram(Importhost({"settings", Shot(shotDir), "--preset", "standard", "--ok"})).status, 0);
    ASSERT_EQ(RunProgram({"scontrol", "release", job}).status, 0);
    const Ran ended = WaitForJob(job);
    EXPECT_EQ(ended.status, 1) << ended.Both();
    EXPECT_THAT(ended.out, HasSubstr("0 converted, 8 failed"));
    EXPECT_THAT(ended.out, HasSubstr("failed: frames 1-4: task 0 refused: " + Frame(shotDir, 1) +
                                     ".dpxsettings changed since the job was submitted"));
    for (int n = 1; n <= 8; ++n) EXPECT_FALSE(Exists(Image(outDir, "f", n))) << n;
}

// Opens a FIFO for writing once something waits to read it; -1 when nothing
// has come within a bound far past any task's start.
int OpenOnceRead(const fs::path& fifo) {
    const auto end = std::chrono::steady_clock::now() + 120s;
    for (;;) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > end) return fd;
        std::this_thread::sleep_for(10ms);
    }
}

// A task that reads the shot's record while it is saved: the frames of the
// conversion under way keep the record as it was read, which is the one
// submitted; the next conversion of the task reads the new one and refuses
// its frames by name. The importer pauses at the task's second frame until
// the save is done.
TEST_F(FarmOnSlurm, ARecordSavedWhileATaskRunsChangesNoFrameAndTheFramesReadAfterAreRefused) {
    TempDir tmp;
    const fs::path shotDir = tmp.path() / "shot", outDir = tmp.path() / "out", fifo = tmp.path() / "pause";
    WriteShot(shotDir, 1, 3);
    WriteShot(shotDir, 5, 8);  // one task, converting 1-3 and then 5-8
    ASSERT_EQ(RunProgram(Importhost({"settings", Shot(shotDir), "--preset", "video", "--ok"})).status, 0);
    ASSERT_EQ(RunProgram(Importhost({"convert", Shot(shotDir), (tmp.path() / "l.######.exr").string(), "--frames",
                                     "1-3"}))
                  .status,
              0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const Ran submitted = RunProgram({IMPORTHOST_PATH, "--plugin", PAUSING_IMPORTER_PATH, "farm", "submit",
                                      Shot(shotDir), (outDir / "f.######.exr").string(), "--threads", "1"},
                                     {{"IMPORTER_PAUSE_FIFO", fifo.string()}});
    ASSERT_EQ(submitted.status, 0) << submitted.Both();
    std::string job = submitted.out;
    while (!job.empty() && job.back() == '\n') job.pop_back();
    const int paused = OpenOnceRead(fifo);
    ASSERT_GE(paused, 0) << "the task never reached its second frame\n" << cluster_->Logs();
    EXPECT_EQ(RunProgram(Importhost({"settings", Shot(shotDir), "--preset", "standard", "--ok"})).status, 0);
    fs::remove(fifo);  // the task's next conversion does not wait
    ::close(paused);

    const Ran ended = WaitForJob(job);
    EXPECT_EQ(ended.status, 1) << ended.Both();
    EXPECT_THAT(ended.out, HasSubstr("8 frames in 1 task: 3 converted, 4 failed, 1 missing")) << ended.out;
    EXPECT_THAT(ended.out, HasSubstr("missing: frame 4: no file at submission")) << ended.out;
    for (int n = 5; n <= 8; ++n) {
        EXPECT_THAT(ended.out, HasSubstr(fmt::format("failed: frame {}: {}: its settings record {}.dpxsettings changed "
                                                     "since the job was submitted",
                                                     n, Frame(shotDir, n), Frame(shotDir, 1))))
            << ended.out;
        EXPECT_FALSE(Exists(Image(outDir, "f", n))) << n;
    }
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(fixture::ReadFile(Image(outDir, "f", n)), fixture::ReadFile(Image(tmp.path(), "l", n))) << n;
}

} // namespace
