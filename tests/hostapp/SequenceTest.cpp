// Frame names, frame ranges and time code counting of shots.
#include "DpxFixture.h"
#include "TempDir.h"

#include "hostlib/Sequence.h"
#include "hostlib/TimecodeMath.h"

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using hostlib::ParseFrameRange;
using hostlib::ParseSequencePattern;

struct PatternCase {
    const char* name;
    bool isPattern;
    const char* prefix;
    const char* suffix;
    int width;
    bool anyWidth;
    int64_t frame;
    const char* nameOfFrame;
    const char* range = nullptr;     // the frames in the name, FIRST-LAST
    const char* spelling = nullptr;  // the name without them
};

const PatternCase kPatterns[] = {
    {"shot.%06d.dpx", true, "shot.", ".dpx", 6, false, 100, "shot.000100.dpx"},
    {"shot.######.dpx", true, "shot.", ".dpx", 6, false, 100, "shot.000100.dpx"},
    {"shot.####.dpx", true, "shot.", ".dpx", 4, false, 12345, "shot.12345.dpx"},
    {"shot.#.dpx", true, "shot.", ".dpx", 0, true, 7, "shot.7.dpx"},
    {"shot.%d.dpx", true, "shot.", ".dpx", 0, false, 42, "shot.42.dpx"},
    {"shot.%4d.cin", true, "shot.", ".cin", 4, false, 3, "shot.0003.cin"},
    {"/a/b%c/s_%03d.dpx", true, "/a/b%c/s_", ".dpx", 3, false, 5, "/a/b%c/s_005.dpx"},
    {"shot.@@@@@@.dpx", true, "shot.", ".dpx", 6, false, 100, "shot.000100.dpx"},
    {"shot.@.dpx", true, "shot.", ".dpx", 1, false, 7, "shot.7.dpx"},
    {"me@host.@@@.dpx", true, "me@host.", ".dpx", 3, false, 5, "me@host.005.dpx"},
    {"v@2.####.@2x.dpx", true, "v@2.", ".@2x.dpx", 4, false, 5, "v@2.0005.@2x.dpx"},
    {"shot.1-10#.dpx", true, "shot.", ".dpx", 4, false, 7, "shot.0007.dpx", "1-10", "shot.####.dpx"},
    {"shot.1-10###.dpx", true, "shot.", ".dpx", 3, false, 7, "shot.007.dpx", "1-10", "shot.###.dpx"},
    {"/r/a-5-9@.dpx", true, "/r/a-", ".dpx", 1, false, 7, "/r/a-7.dpx", "5-9", "/r/a-%01d.dpx"},
    {"/r/a-5-9@@@@@@.dpx", true, "/r/a-", ".dpx", 6, false, 7, "/r/a-000007.dpx", "5-9", "/r/a-######.dpx"},
    {"shot-1#.dpx", true, "shot-1", ".dpx", 0, true, 7, "shot-17.dpx"},
    {"shot.7#.dpx", true, "shot.7", ".dpx", 0, true, 7, "shot.77.dpx"},
    {"dir#1/shot.0100.dpx", false, "", "", 0, false, 0, ""},
    {"a@b.dpx", true, "a", "b.dpx", 1, false, 3, "a3b.dpx"},
    {"shot.0100.dpx", false, "", "", 0, false, 0, ""},
};

TEST(SequencePattern, TableOfNames) {
    for (const auto& c : kPatterns) {
        std::string error;
        auto p = ParseSequencePattern(c.name, error);
        ASSERT_EQ(p.has_value(), c.isPattern) << c.name;
        EXPECT_TRUE(error.empty()) << c.name << ": " << error;
        if (!p) continue;
        EXPECT_EQ(p->prefix, c.prefix) << c.name;
        EXPECT_EQ(p->suffix, c.suffix) << c.name;
        EXPECT_EQ(p->width, c.width) << c.name;
        EXPECT_EQ(p->anyWidth, c.anyWidth) << c.name;
        EXPECT_EQ(p->NameOf(c.frame), c.nameOfFrame) << c.name;
        EXPECT_EQ(p->FrameOf(std::string(c.nameOfFrame).substr(p->prefix.find('/') == 0 ? 0 : 0)), c.frame) << c.name;
        ASSERT_EQ(p->range.has_value(), c.range != nullptr) << c.name;
        if (!c.range) continue;
        EXPECT_EQ(fmt::format("{}-{}", p->range->first, p->range->last), c.range) << c.name;
        EXPECT_EQ(p->range->step, 1) << c.name;
        EXPECT_EQ(p->Spelling(), c.spelling) << c.name;
        const auto again = ParseSequencePattern(p->Spelling(), error);
        ASSERT_TRUE(again) << c.name;
        EXPECT_EQ(again->NameOf(c.frame), c.nameOfFrame) << c.name;
        EXPECT_FALSE(again->range) << c.name;
    }
}

TEST(SequencePattern, MalformedNames) {
    for (const char* name : {"shot.%06x.dpx", "shot.%0", "a.%d.%d.dpx", "a.#.#.dpx", "a.###################.dpx",
                             "shot.10-1#.dpx", "a.@@@@@@@@@@@@@@@@@@@.dpx"}) {
        std::string error;
        EXPECT_FALSE(ParseSequencePattern(name, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(SequencePattern, WhichNamesAFrame) {
    std::string error;
    auto six = *ParseSequencePattern("s.######.dpx", error);
    EXPECT_EQ(six.FrameOf("s.000100.dpx"), 100);
    EXPECT_EQ(six.FrameOf("s.1000000.dpx"), 1000000);  // outgrew the width
    EXPECT_FALSE(six.FrameOf("s.00100.dpx"));
    EXPECT_FALSE(six.FrameOf("s.000100.cin"));
    EXPECT_FALSE(six.FrameOf("s.0001x0.dpx"));
    auto any = *ParseSequencePattern("s.#.dpx", error);
    EXPECT_EQ(any.FrameOf("s.0042.dpx"), 42);
    EXPECT_EQ(any.FrameOf("s.42.dpx"), 42);
    auto plain = *ParseSequencePattern("s.%d.dpx", error);
    EXPECT_FALSE(plain.FrameOf("s.042.dpx"));
    EXPECT_FALSE(plain.FrameOf("s.05.dpx"));
    EXPECT_EQ(plain.FrameOf("s.0.dpx"), 0);
}

TEST(FrameRange, TableOfRanges) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int64_t> frames;
    };
    const Case cases[] = {
        {"1-3", true, {1, 2, 3}},        {"10-20:5", true, {10, 15, 20}}, {"7", true, {7}},
        {"10-21:5", true, {10, 15, 20}}, {"3-1", false, {}},            {"1-3:0", false, {}},
        {"a-b", false, {}},              {"-5", false, {}},             {"1-", false, {}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto r = ParseFrameRange(c.text, error);
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        if (r) EXPECT_EQ(r->Frames(), c.frames) << c.text;
        else EXPECT_FALSE(error.empty()) << c.text;
    }
}

TEST(Sequence, FoundOnDiskWithGaps) {
    TempDir dir;
    for (int n : {100, 101, 103}) fixture::WriteFile(dir / ("shot." + std::string(n < 1000 ? "000" : "") + std::to_string(n) + ".dpx"), std::vector<uint8_t>{1});
    fixture::WriteFile(dir / "shot.000102.dpx.dpxsettings", std::vector<uint8_t>{1});
    std::string error;
    auto shot = hostlib::ResolveSequence(*ParseSequencePattern(dir / "shot.######.dpx", error), std::nullopt);
    const auto& frames = shot.frames;
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].number, 100);
    EXPECT_TRUE(frames[0].exists);
    EXPECT_EQ(frames[2].number, 103);
    ASSERT_EQ(shot.span.missing.size(), 1u);
    EXPECT_EQ(shot.span.missing[0].first, 102);
    EXPECT_EQ(shot.span.missing[0].last, 102);
    auto ranged = hostlib::ResolveSequence(*ParseSequencePattern(dir / "shot.#.dpx", error), hostlib::FrameRange{101, 103, 2}).frames;
    ASSERT_EQ(ranged.size(), 2u);
    EXPECT_EQ(ranged[0].path, dir / "shot.000101.dpx");
    EXPECT_TRUE(ranged[1].exists);
    // The frame a shot's settings are kept beside is the lowest on disk, whatever the range.
    auto lowest = hostlib::LowestFrameOnDisk(*ParseSequencePattern(dir / "shot.#.dpx", error));
    ASSERT_TRUE(lowest);
    EXPECT_EQ(lowest->number, 100);
    EXPECT_EQ(lowest->path, dir / "shot.000100.dpx");
    EXPECT_FALSE(hostlib::LowestFrameOnDisk(*ParseSequencePattern(dir / "none.#.dpx", error)));
}

TEST(Timecode, CountingAcrossADropFrameMinute) {
    using hostlib::TimecodeToFrameCount;
    // 29.97 drop-frame: 00:00:59;29 is followed by 00:01:00;02.
    auto a = TimecodeToFrameCount("00;00;59;29", 30), b = TimecodeToFrameCount("00;01;00;02", 30);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*b, *a + 1);
    EXPECT_FALSE(TimecodeToFrameCount("00;01;00;00", 30)) << "a dropped number";
    // Every tenth minute keeps its first numbers.
    EXPECT_EQ(*TimecodeToFrameCount("00;10;00;00", 30), *TimecodeToFrameCount("00;09;59;29", 30) + 1);
    EXPECT_EQ(*TimecodeToFrameCount("00;10;00;00", 30), 17982);
    // Non-drop counts every number.
    EXPECT_EQ(*TimecodeToFrameCount("00:01:00:00", 30), *TimecodeToFrameCount("00:00:59:29", 30) + 1);
    EXPECT_EQ(*TimecodeToFrameCount("01:00:00:00", 24), 86400);
    EXPECT_FALSE(TimecodeToFrameCount("00:00:00:24", 24));
    for (int64_t n : {0, 1799, 1800, 17981, 17982, 107892}) {
        const std::string text = hostlib::FrameCountToTimecode(n, 30, true);
        EXPECT_EQ(TimecodeToFrameCount(text, 30), n) << text;
    }
}

} // namespace
