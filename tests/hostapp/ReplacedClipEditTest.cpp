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

// The same edit with the clip and its settings file left alone saves as before.
TEST(ReplacedClipEdit, OkWithTheFilesUnchangedSaves) {
    TempDir dir;
    const std::string clip = dir / "c.dpx";
    fixture::PictureRecipe{}.WriteTo(clip);
    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --set gamma=1.2 --ok").status, 0);
    PtyImporthost dialog({"settings", clip});
    ASSERT_TRUE(dialog.WaitFor("Cancel"));
    dialog.Send("\t\t\t\t\t1.8\t");
    ASSERT_TRUE(dialog.WaitFor("1.8000"));
    dialog.Send("\r");
    EXPECT_EQ(dialog.Finish(), 0);
    EXPECT_FLOAT_EQ(StoredGamma(clip), 1.8f);
}

// A record is made for the clip the dialog opened: at OK, another file under
// its name (even a copy), another size or another depth stores nothing.
TEST(ReplacedClipEdit, OkOverAnotherClipStoresNothing) {
    struct Case {
        const char* name;
        fixture::PictureRecipe original, replacement;
        bool copy;  // a copy renamed over it; else the replacement written into the same file
    };
    // 24 10-bit pixels a row take the bytes of 16 16-bit ones: the same size.
    fixture::PictureRecipe ten24, sixteen, wider;
    ten24.width = 24;
    sixteen.encoding = fixture::Encoding::Sixteen;
    wider.width = 32;
    const Case cases[] = {{"a copy under its name", {}, {}, true},
                          {"16 bits over 10 in the same file and size", ten24, sixteen, false},
                          {"another size in the same file", {}, wider, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string clip = dir / "c.dpx";
        c.original.WriteTo(clip);
        ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --set gamma=1.2 --ok").status, 0);
        std::unique_ptr<PtyImporthost> dialog;
        if (c.copy) {
            dialog = EditAcrossAReplacedClip(dir, clip);
        } else {
            const auto size = fs::file_size(clip);
            dialog = std::make_unique<PtyImporthost>(std::vector<std::string>{"settings", clip});
            ASSERT_TRUE(dialog->WaitFor("Cancel"));
            dialog->Send("\t\t\t\t\t1.8\t");
            ASSERT_TRUE(dialog->WaitFor("1.8000"));
            c.replacement.WriteTo(clip);
            EXPECT_EQ(fs::file_size(clip) == size, c.replacement.width == 16) << "the case's sizes";
        }
        dialog->Send("\r");
        EXPECT_EQ(dialog->Finish(), 1);
        EXPECT_THAT(dialog->Output(), HasSubstr("the clip was replaced since the dialog opened"));
        EXPECT_FLOAT_EQ(StoredGamma(clip), 1.2f);
    }
}

} // namespace
