// A run's settings records, read once and, for a farm task, held to the
// records it was submitted with.
#include "DpxFixture.h"
#include "farm/RunRecords.h"
#include "TempDir.h"
#include "farm/RecordHash.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

const std::vector<uint8_t> kOld{1, 2, 3}, kNew{4, 5, 6};

TEST(RunRecords, EachRecordIsHeldToTheOneSubmitted) {
    TempDir dir;
    const std::string kept = dir / "kept", changed = dir / "changed", removed = dir / "removed",
                      stillNone = dir / "none", made = dir / "made", unknown = dir / "unknown";
    fixture::WriteFile(kept, kOld);
    for (const auto& p : {changed, made, unknown}) fixture::WriteFile(p, kNew);
    const std::string old = farm::HashBytes(kOld);
    const RunRecords records({kept, changed, removed, stillNone, made, unknown, kept},
                             {{kept, old}, {changed, old}, {removed, old}, {stillNone, ""}, {made, ""}});
    struct Case {
        std::string path;
        const char* refusal;  // empty: converted
    };
    for (const Case& c : std::initializer_list<Case>{{kept, ""},
                                                     {stillNone, ""},
                                                     {changed, " changed since the job was submitted"},
                                                     {removed, " was removed since the job was submitted"},
                                                     {made, " was made since the job was submitted"},
                                                     {unknown, " was not known when the job was submitted"}}) {
        const std::string refusal = records.Refusal(c.path);
        if (*c.refusal) EXPECT_THAT(refusal, HasSubstr("its settings record " + c.path + c.refusal)) << c.path;
        else EXPECT_EQ(refusal, "") << c.path;
    }
    EXPECT_EQ(RunRecords({changed}, {}).Refusal(changed), "") << "a local run holds records to nothing";
}

TEST(RunRecords, ARecordSavedAfterTheReadChangesNothingAndIsNoticed) {
    TempDir dir;
    const std::string a = dir / "a", b = dir / "b", gone = dir / "gone";
    fixture::WriteFile(a, kOld);
    fixture::WriteFile(b, kOld);
    fixture::WriteFile(gone, kOld);
    const RunRecords records({a, b, gone}, {});
    fixture::WriteFile(a, kNew);
    std::filesystem::remove(gone);
    ASSERT_NE(records.Of(a), nullptr);
    EXPECT_EQ(records.Of(a)->bytes, kOld);
    EXPECT_EQ(records.Of(gone)->state, hostlib::SidecarState::Loaded);
    EXPECT_EQ(records.Of(dir / "other"), nullptr);
    EXPECT_EQ(records.ChangedSinceRead(), (std::vector<std::string>{a, gone}));
}

TEST(RunRecords, HeldRecordsReadBackAsWritten) {
    const std::string hash(64, 'a');
    for (const HeldRecord& r : {HeldRecord{"/a:b/c", hash}, HeldRecord{"/x", ""}}) {
        std::string error;
        const auto back = ParseHeldRecord(HeldRecordText(r), error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->path, r.path);
        EXPECT_EQ(back->sha256, r.sha256);
    }
    for (const char* bad : {"", "none", "none:", ":/x", "abc:/x", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA:/x"}) {
        std::string error;
        EXPECT_FALSE(ParseHeldRecord(bad, error)) << bad;
        EXPECT_THAT(error, HasSubstr("--held-record")) << bad;
    }
}

} // namespace
