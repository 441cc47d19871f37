// An edit across a clip replaced under its name (as renders replace files):
// the clip's lock is another inode's then, so a second edit can save while
// the dialog is open; the dialog's OK then saves nothing and says so.
#include "DpxFixture.h"
#include "PtyImporthost.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include "prefs/ImporterDPXPrefsRec.h"

#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

float StoredGamma(const std::string& clip) {
    const auto bytes = fixture::ReadFile(clip + ".dpxsettings");
    ImporterDPXPrefsRec rec{};
    if (bytes.size() != sizeof rec) return -1;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    return rec.gamma;
}

TEST(ReplacedClipEdit, OkAfterAnotherSaveStoresNothing) {
    for (bool storedBefore : {false, true}) {
        SCOPED_TRACE(storedBefore ? "a record stored" : "none stored");
        TempDir dir;
        const std::string clip = dir / "c.dpx";
        fixture::ImageSpec{}.WriteTo(clip);
        if (storedBefore) {
            ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --set gamma=1.2 --ok").status, 0);
        }

        PtyImporthost dialog({"settings", clip});
        ASSERT_TRUE(dialog.WaitFor("Cancel")) << dialog.Output();
        dialog.Send("\t\t\t\t\t1.8\t");
        ASSERT_TRUE(dialog.WaitFor("1.8000")) << dialog.Output();

        // The clip replaced under its name, then another edit saved.
        fs::copy_file(clip, dir / ".n");
        fs::rename(dir / ".n", clip);
        const RunResult other = RunImporthost("settings " + Quote(clip) + " --set gamma=2.5 --ok");
        ASSERT_EQ(other.status, 0) << other.out;

        dialog.Send("\r");
        EXPECT_EQ(dialog.Finish(), 1);
        EXPECT_THAT(dialog.Output(), HasSubstr("changed since the dialog opened"));
        EXPECT_FLOAT_EQ(StoredGamma(clip), 2.5f);
    }
}

// The same edit with the settings file left alone saves as before.
TEST(ReplacedClipEdit, OkWithTheFileUnchangedSaves) {
    TempDir dir;
    const std::string clip = dir / "c.dpx";
    fixture::ImageSpec{}.WriteTo(clip);
    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --set gamma=1.2 --ok").status, 0);
    PtyImporthost dialog({"settings", clip});
    ASSERT_TRUE(dialog.WaitFor("Cancel")) << dialog.Output();
    dialog.Send("\t\t\t\t\t1.8\t");
    ASSERT_TRUE(dialog.WaitFor("1.8000")) << dialog.Output();
    fs::copy_file(clip, dir / ".n");
    fs::rename(dir / ".n", clip);
    dialog.Send("\r");
    EXPECT_EQ(dialog.Finish(), 0) << dialog.Output();
    EXPECT_FLOAT_EQ(StoredGamma(clip), 1.8f);
}

} // namespace
