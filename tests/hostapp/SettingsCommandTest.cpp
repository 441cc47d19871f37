// importhost settings in batch use: the dialog driven by options.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include "prefs/ImporterDPXPrefsRec.h"

#include <bit>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

ImporterDPXPrefsRec Stored(const std::string& clip) {
    auto bytes = fixture::ReadFile(clip + ".dpxsettings");
    ImporterDPXPrefsRec rec{};
    EXPECT_EQ(bytes.size(), sizeof rec);
    std::memcpy(&rec, bytes.data(), std::min(bytes.size(), sizeof rec));
    return rec;
}

TEST(SettingsCommand, PresetAndTypedValuesReachTheStoredRecord) {
    TempDir dir;
    fixture::ImageSpec picture;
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
    fixture::ImageSpec picture;
    const std::string clip = dir / "c.dpx";
    picture.WriteTo(clip);
    ASSERT_EQ(RunImporthost("settings --show " + Quote(clip)).status, 0);
    const auto before = fixture::ReadFile(clip + ".dpxsettings");
    auto r = RunImporthost("settings " + Quote(clip) + " --set gamma=9 --ok");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.out, HasSubstr("gamma"));
    EXPECT_THAT(r.out, HasSubstr("0.01"));
    EXPECT_EQ(fixture::ReadFile(clip + ".dpxsettings"), before);
    EXPECT_EQ(RunImporthost("settings " + Quote(clip) + " --set colour=3 --ok").status, 2);
}

TEST(SettingsCommand, WithoutOkNothingIsStored) {
    TempDir dir;
    fixture::ImageSpec picture;
    const std::string clip = dir / "c.dpx";
    picture.WriteTo(clip);
    auto r = RunImporthost("settings " + Quote(clip) + " --preset standard");
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("nothing stored"));
    EXPECT_TRUE(SameConversion(Stored(clip), MakeDefaultPrefs(10)));
}

} // namespace
