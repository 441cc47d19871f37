// Input points that cross: the dialog refuses them at OK, and a record made
// elsewhere with them is used as stored but warned about once per clip.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include "prefs/ImporterDPXPrefsRec.h"

#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(SettingsPoints, BatchOkRefusesInputBlackAtOrAboveWhite) {
    struct Case {
        const char* sets;
        int status;
    } const cases[] = {
        {"--set input-black=500 --set input-white=400", 1},
        {"--set input-black=400 --set input-white=400", 1},
        {"--preset video --set input-black=700", 1},  // above the preset's 685
        {"--set input-black=399 --set input-white=400", 0},
        {"--set converted-black=255 --set converted-white=0", 0},  // an inverted ramp is defined
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets);
        TempDir dir;
        const std::string clip = dir / "c.dpx";
        fixture::PictureRecipe().WriteTo(clip);
        const RunResult r = RunImporthost("settings " + Quote(clip) + " " + c.sets + " --ok");
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(std::filesystem::exists(clip + ".dpxsettings"), c.status == 0);
        if (c.status != 0) {
            EXPECT_THAT(r.out, HasSubstr("Input Black Point"));
            EXPECT_THAT(r.out, HasSubstr("Input White Point"));
            EXPECT_THAT(r.out, HasSubstr("Nothing stored"));
        }
    }
}

// A stored record made elsewhere: used as it is, warned about once per clip
// by info and convert, not under a preset that replaces it.
TEST(SettingsPoints, StoredCrossedPointsAreWarnedAboutOncePerClip) {
    TempDir dir;
    for (int n = 1; n <= 3; ++n) fixture::PictureRecipe().WriteTo(dir / fmt::format("shot.{:04d}.dpx", n));
    ImporterDPXPrefsRec rec = MakeDefaultPrefs(10);
    rec.inputBlackPoint = 500;
    rec.inputWhitePoint = 400;
    std::vector<uint8_t> bytes(sizeof rec);
    std::memcpy(bytes.data(), &rec, sizeof rec);
    fixture::WriteFile(dir / "shot.0001.dpx.dpxsettings", bytes);
    const std::string shot = Quote(dir / "shot.####.dpx");
    const std::string warning = "input black 500 is not below input white 400: every frame converts to flat black";

    const SplitResult clipInfo = RunSeparately("info " + Quote(dir / "shot.0001.dpx"));
    EXPECT_EQ(clipInfo.status, 0) << clipInfo.err;
    EXPECT_EQ(Count(clipInfo.err, warning), 1u) << clipInfo.err;

    const SplitResult shotInfo = RunSeparately("info " + shot);
    EXPECT_EQ(shotInfo.status, 0) << shotInfo.err;
    EXPECT_EQ(Count(shotInfo.err, warning), 1u) << shotInfo.err;

    const SplitResult convert = RunSeparately("convert " + shot + " " + Quote(dir / "out.####.png"));
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(Count(convert.err, warning), 1u) << convert.err;

    const SplitResult preset =
        RunSeparately("convert --preset video " + shot + " " + Quote(dir / "v.####.png"));
    EXPECT_EQ(preset.status, 0) << preset.err;
    EXPECT_THAT(preset.err, Not(HasSubstr("warning")));
}

} // namespace
