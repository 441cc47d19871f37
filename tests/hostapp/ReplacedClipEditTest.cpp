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
#include <memory>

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

// The dialog open on clip with gamma typed as 1.8, then the clip replaced
// under its name (cp and mv, as renders do).
std::unique_ptr<PtyImporthost> EditAcrossAReplacedClip(const TempDir& dir, const std::string& clip) {
    auto dialog = std::make_unique<PtyImporthost>(std::vector<std::string>{"settings", clip});
    EXPECT_TRUE(dialog->WaitFor("Cancel"));
    dialog->Send("\t\t\t\t\t1.8\t");
    EXPECT_TRUE(dialog->WaitFor("1.8000"));
    fs::copy_file(clip, dir / ".n");
    fs::rename(dir / ".n", clip);
    return dialog;
}

TEST(ReplacedClipEdit, OkAfterAnotherSaveStoresNothing) {
    for (bool storedBefore : {false, true}) {
        SCOPED_TRACE(storedBefore ? "a record stored" : "none stored");
        TempDir dir;
        const std::string clip = dir / "c.dpx";
        fixture::PictureRecipe{}.WriteTo(clip);
        if (storedBefore) {
            ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --set gamma=1.2 --ok").status, 0);
        }

        auto dialog = EditAcrossAReplacedClip(dir, clip);
        // Another edit takes the new clip's lock and saves.
        const RunResult other = RunImporthost("settings " + Quote(clip) + " --set gamma=2.5 --ok");
        ASSERT_EQ(other.status, 0) << other.out;

        dialog->Send("\r");
        EXPECT_EQ(dialog->Finish(), 1);
        EXPECT_THAT(dialog->Output(), HasSubstr("changed since the dialog opened"));
        EXPECT_FLOAT_EQ(StoredGamma(clip), 2.5f);
    }
}

// The same edit with the settings file left alone saves as before.
TEST(ReplacedClipEdit, OkWithTheFileUnchangedSaves) {
    TempDir dir;
    const std::string clip = dir / "c.dpx";
    fixture::PictureRecipe{}.WriteTo(clip);
    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --set gamma=1.2 --ok").status, 0);
    auto dialog = EditAcrossAReplacedClip(dir, clip);
    dialog->Send("\r");
    EXPECT_EQ(dialog->Finish(), 0);
    EXPECT_FLOAT_EQ(StoredGamma(clip), 1.8f);
}

} // namespace
