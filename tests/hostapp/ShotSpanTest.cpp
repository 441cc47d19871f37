// A shot is the files present: numbers without a file are kept as runs, so
// frames far apart, or a range of 10^18 frames, cost what the folder holds.
#include "CommandTable.h"
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include "hostlib/Sequence.h"

#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// A bad pattern is recorded as a failure but does not stop the test: the caller goes on with a
// default-constructed pattern.
hostlib::SequencePattern Pattern(const std::string& name) {
    std::string error;
    auto p = hostlib::ParseSequencePattern(name, error);
    EXPECT_TRUE(p) << error;
    return p.value_or(hostlib::SequencePattern{});
}

// Keeps the ends of a run and drops its step, so a run of stepped numbers looks like a plain one
// here. The step shows only in MissingText, which is compared separately: 5, 7 and 9 give {5, 9}
// here and "5-9:2" there.
std::vector<std::pair<int64_t, int64_t>> Runs(const hostlib::SequenceSpan& span) {
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (const auto& r : span.missing) runs.emplace_back(r.first, r.last);
    return runs;
}

std::vector<int64_t> Numbers(const hostlib::ResolvedSequence& s) {
    std::vector<int64_t> n;
    for (const auto& f : s.frames) n.push_back(f.number);
    return n;
}

TEST(ShotSpan, FilesPresentAndRunsOfMissingNumbers) {
    TempDir dir;
    // One byte is no picture, so resolving has to work from the file names alone.
    for (int n : {1, 2, 3, 4, 6, 10}) fixture::WriteFile(dir / fmt::format("shot.{:04d}.dpx", n), std::vector<uint8_t>{1});
    const auto pattern = Pattern(dir / "shot.####.dpx");

    // The expected first, last and count describe the whole span, found or not. They follow the
    // range asked for, and fall back to the lowest and highest file when there is none.
    struct Case {
        const char* range;  // empty: the files on disk
        std::vector<int64_t> present;
        std::vector<std::pair<int64_t, int64_t>> missing;
        int64_t first, last, count;
        const char* text;
    };
    // With a step the span ends on the last number the step reaches, not on the one typed: 1-12:3
    // visits 1, 4, 7 and 10, so last is 10 and count is 4.
    const Case cases[] = {
        {"", {1, 2, 3, 4, 6, 10}, {{5, 5}, {7, 9}}, 1, 10, 10, "5, 7-9"},
        {"3-8", {3, 4, 6}, {{5, 5}, {7, 8}}, 3, 8, 6, "5, 7-8"},
        {"0-12", {1, 2, 3, 4, 6, 10}, {{0, 0}, {5, 5}, {7, 9}, {11, 12}}, 0, 12, 13, "0, 5, 7-9, 11-12"},
        // A stepped range keeps to its step, and ends on it.
        {"2-11:2", {2, 4, 6, 10}, {{8, 8}}, 2, 10, 5, "8"},
        {"1-12:3", {1, 4, 10}, {{7, 7}}, 1, 10, 4, "7"},
        {"5-9:2", {}, {{5, 9}}, 5, 9, 3, "5-9:2"},
        {"6", {6}, {}, 6, 6, 1, ""},
    };
    for (const auto& c : cases) {
        std::optional<hostlib::FrameRange> range;
        std::string error;
        // An empty text leaves the range unset, which resolves the files on disk. A text that
        // failed to parse would do the same and then miss its row's expected values, as no other
        // row has the disk's span.
        if (*c.range) range = hostlib::ParseFrameRange(c.range, error);
        const auto shot = hostlib::ResolveSequence(pattern, range);
        EXPECT_EQ(Numbers(shot), c.present) << c.range;
        EXPECT_EQ(Runs(shot.span), c.missing) << c.range;
        EXPECT_EQ(shot.span.first, c.first) << c.range;
        EXPECT_EQ(shot.span.last, c.last) << c.range;
        EXPECT_EQ(shot.span.Count(), c.count) << c.range;
        // Missing numbers are counted in steps, not by the distance between a run's ends: 5-9:2
        // lacks 3 frames, not 5.
        EXPECT_EQ(shot.span.MissingCount(), c.count - static_cast<int64_t>(c.present.size())) << c.range;
        EXPECT_EQ(shot.span.MissingText(), c.text) << c.range;
        for (const auto& f : shot.frames) {
            EXPECT_TRUE(f.exists);
            EXPECT_EQ(f.path, dir / fmt::format("shot.{:04d}.dpx", f.number));
        }
    }
    // With neither a file nor a range there are no numbers to start from, so the span is flagged
    // empty.
    EXPECT_TRUE(hostlib::ResolveSequence(Pattern(dir / "none.#.dpx"), std::nullopt).span.empty);
}

// Listing each number between the two files, or each number of the range, would never finish or
// would run out of memory. Passing at all shows that the work follows the files.
TEST(ShotSpan, FramesFarApartCostWhatTheFolderHolds) {
    TempDir dir;
    for (const char* n : {"000000000001", "999999999999"}) fixture::WriteFile(dir / fmt::format("shot.{}.dpx", n), std::vector<uint8_t>{1});
    const auto pattern = Pattern(dir / "shot.#.dpx");

    const auto onDisk = hostlib::ResolveSequence(pattern, std::nullopt);
    EXPECT_EQ(Numbers(onDisk), (std::vector<int64_t>{1, 999999999999}));
    EXPECT_EQ(Runs(onDisk.span), (std::vector<std::pair<int64_t, int64_t>>{{2, 999999999998}}));
    EXPECT_EQ(onDisk.span.Count(), 999999999999);

    std::string error;
    // The range holds 10^18 numbers, which still fits int64_t. Less the two files,
    // 999999999999999998 are missing, in the three runs around them.
    const auto widest = hostlib::ParseFrameRange("0-999999999999999999", error);
    ASSERT_TRUE(widest) << error;
    const auto all = hostlib::ResolveSequence(pattern, widest);
    EXPECT_EQ(Numbers(all), (std::vector<int64_t>{1, 999999999999}));
    EXPECT_EQ(all.span.MissingText(), "0, 2-999999999998, 1000000000000-999999999999999999");
    EXPECT_EQ(all.span.MissingCount(), 999999999999999998);

    // The step is the distance between the two files, so both lie on it: 1 + 999999999998 =
    // 999999999999. A million steps from 1 lead to 999999999998000001, and one more would pass the
    // end of the range.
    const auto stepped = hostlib::ParseFrameRange("1-999999999999999999:999999999998", error);
    ASSERT_TRUE(stepped) << error;
    const auto two = hostlib::ResolveSequence(pattern, stepped);
    EXPECT_EQ(Numbers(two), (std::vector<int64_t>{1, 999999999999}));
    EXPECT_EQ(two.span.last, 999999999998000001);
    EXPECT_EQ(two.span.MissingText(), "1999999999997-999999999998000001:999999999998");
}

TEST(ShotSpan, ImporthostReportsFarApartFramesAsRuns) {
    TempDir dir;
    fixture::PictureRecipe picture;
    // These commands decode the frames, so the files have to be real pictures here.
    for (const char* n : {"000000000001", "999999999999"}) picture.WriteTo(dir / fmt::format("shot.{}.dpx", n));
    const std::string shot = Quote(dir / "shot.############.dpx");
    const std::string out = Quote(dir / "o.############.png");
    // Each row is a command, its exit status and texts expected in its output. Missing frames give
    // status 1, but a range whose numbers all have files gives 0, as the stepped one does with
    // just 1 and 999999999999. Convert reports the whole gap as one line yet counts each number in
    // it as failed: 999999999998 - 2 + 1 = 999999999997.
    RunTable({
        {"info " + shot, 1,
         {"range           1-999999999999 (999999999999 frames, 2 found)", "missing         2-999999999998"}},
        {"info --json " + shot, 1, {"\"frames\":999999999999", "\"found\":2", "\"missing\":[[2,999999999998]]"}},
        {"info --frames 0-999999999999999999 " + shot, 1,
         {"missing         0, 2-999999999998, 1000000000000-999999999999999999"}},
        {"info --frames 999999999999 " + shot, 0, {"no problems"}},
        {"info --frames 1-999999999999:999999999998 " + shot, 0, {"no problems"}},
        {"convert " + shot + " " + out, 1,
         {"shot.000000000002.dpx to ", "shot.999999999998.dpx: missing (999999999997 frames)",
          "999999999999 frames: 2 converted, 0 skipped, 999999999997 failed"}},
        {"settings --show " + shot, 0, {"shot.000000000001.dpx"}},
    });
    // Status 1 does not mean that nothing was written: the two frames present are converted all
    // the same.
    for (const char* n : {"000000000001", "999999999999"})
        EXPECT_TRUE(std::filesystem::exists(dir / fmt::format("o.{}.png", n))) << n;
}

} // namespace
