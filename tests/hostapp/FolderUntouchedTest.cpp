// A folder of footage is left as it was found by every command that only
// reads it: info, convert to another folder, bench, settings shown or
// closed without saving.
#include "DpxFixture.h"
#include "PtyImporthost.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include "prefs/ImporterDPXPrefsRec.h"

#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace {

using ::testing::HasSubstr;

// Every entry under a folder: its bytes, and its inode and modification
// time, so a file rewritten with the same bytes shows too.
struct Entry {
    std::vector<uint8_t> bytes;
    ino_t inode = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> Snapshot(const std::filesystem::path& dir) {
    std::map<std::string, Entry> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        Entry entry;
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        entry.inode = st.st_ino;
        entry.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (e.is_regular_file()) entry.bytes = fixture::ReadFile(e.path());
        out[std::filesystem::relative(e.path(), dir).string()] = std::move(entry);
    }
    return out;
}

std::vector<uint8_t> Record(ImporterDPXPrefsRec rec) {
    std::vector<uint8_t> bytes(sizeof rec);
    std::memcpy(bytes.data(), &rec, sizeof rec);
    return bytes;
}

// Clips of every kind a folder may hold, and a shot.
struct Footage {
    TempDir dir;
    std::vector<std::string> clips;

    Footage() {
        fixture::PictureRecipe picture;
        picture.width = 32;
        picture.height = 8;
        for (const char* name : {"plain.dpx", "stored.dpx", "damaged.dpx", "oversize.dpx", "refusedrecord.dpx"}) {
            picture.WriteTo(dir / name);
            clips.push_back(dir / name);
        }
        fixture::With(picture, [](fixture::PictureRecipe& s) { s.bitSize = 0; }).WriteTo(dir / "refused.dpx");
        clips.push_back(dir / "refused.dpx");
        for (int n = 1; n <= 4; ++n) picture.WriteTo(dir / ("shot.000" + std::to_string(n) + ".dpx"));

        // A record saved on purpose, one the importer refuses, and two that are no record at all.
        Save("settings " + Quote(dir / "stored.dpx") + " --preset video --ok");
        Save("settings " + Quote(dir / "shot.####.dpx") + " --preset over-range --ok");
        Save("settings " + Quote(dir / "shot.0003.dpx") + " --preset standard --ok");
        fixture::WriteFile(dir / "damaged.dpx.dpxsettings", std::vector<uint8_t>{9, 0, 0, 0, 1, 2, 3});
        fixture::WriteFile(dir / "oversize.dpx.dpxsettings", std::vector<uint8_t>(5000, 3));
        auto tooWhite = MakeDefaultPrefs(10);
        tooWhite.inputWhitePoint = 2000;
        fixture::WriteFile(dir / "refusedrecord.dpx.dpxsettings", Record(tooWhite));
    }

    static void Save(const std::string& args) {
        auto r = RunImporthost(args);
        ASSERT_EQ(r.status, 0) << args << "\n" << r.out;
    }

    std::string AllArgs() const {
        std::string args;
        for (const auto& c : clips) args += " " + Quote(c);
        return args + " " + Quote(dir / "shot.####.dpx");
    }
};

TEST(FolderUntouched, ReadingCommandsLeaveEveryFileAsItWas) {
    Footage footage;
    TempDir out;
    const auto before = Snapshot(footage.dir.path());
    ASSERT_EQ(before.size(), 16u);  // 6 clips, 4 frames, 6 settings files

    // Damaged and refused clips make info fail; it still writes nothing.
    auto info = RunImporthost("info" + footage.AllArgs());
    EXPECT_EQ(info.status, 1) << info.out;
    EXPECT_THAT(info.out, HasSubstr("damaged (the importer refuses the stored record)"));
    EXPECT_THAT(info.out, HasSubstr("damaged (too large to be a settings record)"));
    EXPECT_THAT(info.out, HasSubstr("none stored; the importer's defaults for this run"));
    EXPECT_THAT(info.out, HasSubstr("frame 3: its own settings, Standard"));
    EXPECT_EQ(RunImporthost("info --json" + footage.AllArgs()).status, 1);
    EXPECT_EQ(RunImporthost("info --frames 2-4 " + Quote(footage.dir / "shot.####.dpx")).status, 0);

    for (const auto& clip : footage.clips) {
        const std::string name = std::filesystem::path(clip).stem().string();
        RunImporthost("convert " + Quote(clip) + " " + Quote(out / (name + ".png")));
        RunImporthost("convert " + Quote(clip) + " " + Quote(out / (name + ".exr")));
        RunImporthost("bench --frames 2 " + Quote(clip));
        RunImporthost("settings --show " + Quote(clip));
    }
    EXPECT_EQ(RunImporthost("convert " + Quote(footage.dir / "shot.####.dpx") + " " + Quote(out / "s.####.png")).status, 0);
    EXPECT_EQ(RunImporthost("convert --frames 2-3 " + Quote(footage.dir / "shot.%04d.dpx") + " " +
                            Quote(out / "r.####.exr")).status, 0);
    EXPECT_TRUE(std::filesystem::exists(out / "plain.png"));
    EXPECT_TRUE(std::filesystem::exists(out / "s.0004.png"));

    // Dialogs closed without OK, and damaged records that only --reset replaces.
    for (const std::string& clip : {footage.dir / "plain.dpx", footage.dir / "stored.dpx", footage.dir / "shot.####.dpx"})
        EXPECT_EQ(RunImporthost("settings " + Quote(clip) + " --preset standard --set gamma=1.2").status, 0) << clip;
    for (const char* name : {"damaged.dpx", "oversize.dpx", "refusedrecord.dpx"}) {
        auto r = RunImporthost("settings " + Quote(footage.dir / name) + " --preset video --ok");
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_THAT(r.out, HasSubstr("--reset replaces them")) << name;
    }
    for (const std::string& clip : {footage.dir / "plain.dpx", footage.dir / "shot.####.dpx"}) {
        PtyImporthost dialog({"settings", clip});
        ASSERT_TRUE(dialog.WaitFor("Cancel")) << dialog.Output();
        dialog.Send("\t\t\t\t\t1.8\t\x1b");
        EXPECT_EQ(dialog.Finish(), 3) << dialog.Output();
        EXPECT_TRUE(dialog.TerminalRestored());
    }

    EXPECT_EQ(Snapshot(footage.dir.path()), before);
}

// Without anything written, a refused clip or record gives the same answer on every run.
TEST(FolderUntouched, RefusalsAreTheSameOnEveryRun) {
    Footage footage;
    const std::string clips = " " + Quote(footage.dir / "refused.dpx") + " " + Quote(footage.dir / "damaged.dpx") + " " +
                              Quote(footage.dir / "refusedrecord.dpx");
    auto first = RunImporthost("info --json" + clips);
    EXPECT_THAT(first.out, HasSubstr("\"clipInfo\":{\"result\":35"));
    EXPECT_THAT(first.out, HasSubstr("\"clipInfo\":{\"result\":37"));
    for (int run = 0; run < 2; ++run) {
        auto again = RunImporthost("info --json" + clips);
        EXPECT_EQ(again.status, first.status);
        EXPECT_EQ(again.out, first.out);
        auto convert = RunImporthost("convert " + Quote(footage.dir / "refused.dpx") + " " +
                                     Quote(footage.dir / "never.png"));
        EXPECT_THAT(convert.out, HasSubstr("code 35"));
    }
    EXPECT_FALSE(std::filesystem::exists(footage.dir / "refused.dpx.dpxsettings"));
}

} // namespace
