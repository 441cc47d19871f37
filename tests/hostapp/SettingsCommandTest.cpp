// importhost settings: the dialog driven by options for batch use, or shown
// in a terminal; only OK saves.
#include "DpxFixture.h"
#include "PtyImporthost.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include "prefs/ImporterDPXPrefsRec.h"

#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

ImporterDPXPrefsRec Stored(const std::string& clip) {
    auto bytes = fixture::ReadFile(clip + ".dpxsettings");
    ImporterDPXPrefsRec rec{};
    EXPECT_EQ(bytes.size(), sizeof rec);
    std::memcpy(&rec, bytes.data(), std::min(bytes.size(), sizeof rec));
    return rec;
}

TEST(SettingsCommand, PresetAndTypedValuesReachTheStoredRecord) {
    TempDir dir;
    fixture::PictureRecipe picture;
    const std::string clip = dir / "c.dpx";
    picture.WriteTo(clip);
    auto r = RunImporthost("settings " + Quote(clip) + " --preset video --set gamma=1.8 --set log=off --ok");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("stored"));
    const auto rec = Stored(clip);
    EXPECT_EQ(rec.inputBlackPoint, 95);
    EXPECT_EQ(rec.inputWhitePoint, 685);
    EXPECT_EQ(std::bit_cast<uint32_t>(rec.convertedBlackPoint), 0x3D808081u);
    EXPECT_FLOAT_EQ(rec.gamma, 1.8f);
    EXPECT_EQ(rec.logConversion, 0);

    auto show = RunImporthost("settings --show " + Quote(clip));
    EXPECT_EQ(show.status, 0);
    EXPECT_THAT(show.out, HasSubstr("Custom"));

    auto reset = RunImporthost("settings --reset " + Quote(clip));
    ASSERT_EQ(reset.status, 0) << reset.out;
    const auto def = Stored(clip);
    EXPECT_TRUE(SameConversion(def, MakeDefaultPrefs(10)));
    EXPECT_EQ(def.maxCodeValue, 1023u);
}

TEST(SettingsCommand, RefusedValueNamesTheFieldAndStoresNothing) {
    TempDir dir;
    fixture::PictureRecipe picture;
    const std::string clip = dir / "c.dpx";
    picture.WriteTo(clip);
    auto show = RunImporthost("settings --show " + Quote(clip));
    ASSERT_EQ(show.status, 0);
    EXPECT_THAT(show.out, HasSubstr("none stored"));
    auto r = RunImporthost("settings " + Quote(clip) + " --set gamma=9 --ok");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.out, HasSubstr("gamma"));
    EXPECT_THAT(r.out, HasSubstr("0.01"));
    EXPECT_EQ(RunImporthost("settings " + Quote(clip) + " --set colour=3 --ok").status, 2);
    EXPECT_FALSE(std::filesystem::exists(clip + ".dpxsettings"));
}

// A clip the importer refuses gets no settings, in the importer's words;
// --show and --reset still work on it.
TEST(SettingsCommand, AClipTheImporterRefusesGetsNoSettings) {
    TempDir dir;
    const std::string clip = dir / "rle.dpx";
    auto rle = fixture::PictureRecipe().Build();
    fixture::Poke16(rle, 806, 1, fixture::PictureRecipe().byteOrder);  // run-length encoded
    fixture::WriteFile(clip, rle);
    for (const char* args : {" --preset video --ok", " --set gamma=1.2 --ok"}) {
        const RunResult r = RunImporthost("settings " + Quote(clip) + args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_THAT(r.out, HasSubstr("the importer cannot decode it"));
        EXPECT_THAT(r.out, HasSubstr("code 35"));
        EXPECT_FALSE(std::filesystem::exists(clip + ".dpxsettings"));
    }
    EXPECT_EQ(RunImporthost("settings --show " + Quote(clip)).status, 0);
    EXPECT_THAT(RunImporthost("settings --reset " + Quote(clip)).out, Not(HasSubstr("cannot decode it")));
}

TEST(SettingsCommand, ADamagedRecordIsReplacedOnlyByReset) {
    TempDir dir;
    fixture::PictureRecipe picture;
    const std::string clip = dir / "c.dpx";
    picture.WriteTo(clip);
    const std::vector<uint8_t> damaged = {4, 0, 0, 0, 1, 2, 3, 4};
    fixture::WriteFile(clip + ".dpxsettings", damaged);
    for (const char* args : {" --preset video --ok", " --show", ""}) {
        auto r = RunImporthost("settings " + Quote(clip) + args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_THAT(r.out, HasSubstr("the importer refuses the stored record")) << args;
        EXPECT_THAT(r.out, HasSubstr("--reset replaces them")) << args;
    }
    EXPECT_EQ(fixture::ReadFile(clip + ".dpxsettings"), damaged);
    ASSERT_EQ(RunImporthost("settings --reset " + Quote(clip)).status, 0);
    EXPECT_TRUE(SameConversion(Stored(clip), MakeDefaultPrefs(10)));
}

// How a dialog session ends, and whether it saves. Each starts on a clip
// without settings and on one whose record was saved before, and types a
// new gamma first.
struct Ending {
    const char* name;
    const char* keys;  // typed after the new gamma; empty: SIGINT is sent instead
    int status;
    bool saves;
};

const Ending kEndings[] = {
    {"Enter presses OK", "\r", 0, true},
    {"Escape cancels", "\x1b", 0, false},
    {"Ctrl-C interrupts", "\x03", 130, false},
    {"SIGINT interrupts", "", 130, false},
};

TEST(SettingsCommand, OnlyOkInTheTerminalDialogSaves) {
    for (const auto& e : kEndings) {
        for (bool storedBefore : {false, true}) {
            SCOPED_TRACE(std::string(e.name) + (storedBefore ? ", a record stored" : ", none stored"));
            TempDir dir;
            fixture::PictureRecipe picture;
            const std::string clip = dir / "c.dpx";
            picture.WriteTo(clip);
            if (storedBefore) {
                ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --preset video --ok").status, 0);
            }
            const bool existed = std::filesystem::exists(clip + ".dpxsettings");
            const auto before = existed ? fixture::ReadFile(clip + ".dpxsettings") : std::vector<uint8_t>{};

            PtyImporthost dialog({"settings", clip});
            ASSERT_TRUE(dialog.WaitFor("Cancel")) << dialog.Output();
            dialog.Send("\t\t\t\t\t1.8\t");
            ASSERT_TRUE(dialog.WaitFor("1.8000")) << dialog.Output();
            if (*e.keys) dialog.Send(e.keys);
            else dialog.Signal(SIGINT);
            EXPECT_EQ(dialog.Finish(), e.status) << dialog.Output();
            EXPECT_TRUE(dialog.TerminalRestored());

            if (e.saves) {
                EXPECT_FLOAT_EQ(Stored(clip).gamma, 1.8f);
                EXPECT_THAT(dialog.Output(), HasSubstr("stored"));
            } else {
                EXPECT_EQ(std::filesystem::exists(clip + ".dpxsettings"), existed);
                if (existed) {
                    EXPECT_EQ(fixture::ReadFile(clip + ".dpxsettings"), before);
                }
                EXPECT_THAT(dialog.Output(), HasSubstr("the settings are left as they were"));
            }
        }
    }
}

// Choices without --ok on a terminal open the dialog with them made; OK
// there stores them, Escape stores nothing.
TEST(SettingsCommand, ChoicesWithoutOkOpenTheTerminalDialogWithThemMade) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "Enter" : "Escape");
        TempDir dir;
        const std::string clip = dir / "c.dpx";
        fixture::PictureRecipe{}.WriteTo(clip);
        PtyImporthost dialog({"settings", clip, "--preset", "video", "--set", "gamma=1.8"});
        ASSERT_TRUE(dialog.WaitFor("Cancel")) << dialog.Output();
        ASSERT_TRUE(dialog.WaitFor("1.8000")) << dialog.Output();
        dialog.Send(ok ? "\r" : "\x1b");
        EXPECT_EQ(dialog.Finish(), 0) << dialog.Output();
        EXPECT_THAT(dialog.Output(), Not(HasSubstr("closed without OK")));
        if (!ok) {
            EXPECT_FALSE(std::filesystem::exists(clip + ".dpxsettings"));
            continue;
        }
        const auto rec = Stored(clip);
        EXPECT_EQ(rec.inputBlackPoint, 95);
        EXPECT_EQ(rec.inputWhitePoint, 685);
        EXPECT_FLOAT_EQ(rec.gamma, 1.8f);
    }
    // A value the dialog refuses is refused before the dialog is shown.
    TempDir dir;
    const std::string clip = dir / "c.dpx";
    fixture::PictureRecipe{}.WriteTo(clip);
    PtyImporthost refused({"settings", clip, "--set", "gamma=9"});
    EXPECT_EQ(refused.Finish(), 2) << refused.Output();
    EXPECT_THAT(refused.Output(), HasSubstr("gamma"));
    EXPECT_THAT(refused.Output(), Not(HasSubstr("Cancel")));
}

// --show only reads: choices beside it are refused, not ignored.
TEST(SettingsCommand, ShowRefusesChoices) {
    TempDir dir;
    const std::string clip = dir / "c.dpx";
    fixture::PictureRecipe{}.WriteTo(clip);
    for (const char* args : {" --show --preset video", " --show --set gamma=2", " --show --preset video --ok"}) {
        const auto r = RunImporthost("settings " + Quote(clip) + args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
        EXPECT_THAT(r.out, HasSubstr("excludes")) << args;
    }
    EXPECT_FALSE(std::filesystem::exists(clip + ".dpxsettings"));
}

TEST(SettingsCommand, WithoutOkNothingIsStored) {
    TempDir dir;
    fixture::PictureRecipe picture;
    const std::string clip = dir / "c.dpx";
    picture.WriteTo(clip);
    auto r = RunImporthost("settings " + Quote(clip) + " --preset standard");
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("nothing stored"));
    EXPECT_FALSE(std::filesystem::exists(clip + ".dpxsettings"));

    ASSERT_EQ(RunImporthost("settings " + Quote(clip) + " --preset video --ok").status, 0);
    const auto saved = fixture::ReadFile(clip + ".dpxsettings");
    EXPECT_EQ(RunImporthost("settings " + Quote(clip) + " --preset standard --set gamma=2").status, 0);
    EXPECT_EQ(fixture::ReadFile(clip + ".dpxsettings"), saved);
}

// convert --preset puts the whole preset into the run's record, as before
// the dialog took over: on a 16-bit clip whose stored record has Standard's
// 10-bit values (so the dialog already shows Standard), the input points are
// still rescaled to the clip's range.
TEST(SettingsCommand, ConvertPresetAppliesWholeWhenTheRecordAlreadyShowsIt) {
    TempDir dir;
    fixture::PictureRecipe picture;
    picture.encoding = fixture::Encoding::Sixteen;
    const std::string lookalike = dir / "lookalike.dpx", standard = dir / "standard.dpx";
    picture.WriteTo(lookalike);
    picture.WriteTo(standard);
    ASSERT_EQ(RunImporthost("settings " + Quote(lookalike) +
                            " --set input-black=95 --set input-white=685 --set gamma=1.7 --set rolloff=20 --set log=on --ok")
                  .status,
              0);
    auto show = RunImporthost("settings --show " + Quote(lookalike));
    ASSERT_THAT(show.out, HasSubstr("Standard: input 95..685")) << show.out;
    ASSERT_EQ(RunImporthost("settings " + Quote(standard) + " --preset standard --ok").status, 0);
    EXPECT_EQ(Stored(standard).inputWhitePoint, 685u * 65535u / 1023u);

    const std::string viaPreset = dir / "preset.png", viaStored = dir / "stored.png", unchanged = dir / "as-is.png";
    ASSERT_EQ(RunImporthost("convert " + Quote(lookalike) + " " + Quote(viaPreset) + " --preset standard").status, 0);
    ASSERT_EQ(RunImporthost("convert " + Quote(standard) + " " + Quote(viaStored)).status, 0);
    ASSERT_EQ(RunImporthost("convert " + Quote(lookalike) + " " + Quote(unchanged)).status, 0);
    EXPECT_EQ(fixture::ReadFile(viaPreset), fixture::ReadFile(viaStored));
    EXPECT_NE(fixture::ReadFile(viaPreset), fixture::ReadFile(unchanged));
}

} // namespace
