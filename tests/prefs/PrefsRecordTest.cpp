/*
 * Pins down the 32-byte settings record and the functions that fill, match, scale and judge it.
 * Whole records are compared as bytes through BytesOf, so a moved field or an unexpected change
 * anywhere in the record fails. Most tests walk a local table of cases and name the current one
 * with SCOPED_TRACE. Through them runs a split between conversion fields, which decide presets and
 * pass-through, and clip fields (version, fileFormat, units, maxCodeValue), which do not.
 */
#include "prefs/ImporterDPXPrefsRec.h"
#include "prefs/PassThrough.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {

using Bytes = std::array<uint8_t, 32>;

// The record has to be exactly as large as Bytes: a larger one would overrun b, a smaller one
// would leave its tail unset.
Bytes BytesOf(const ImporterDPXPrefsRec& rec) {
    Bytes b;
    std::memcpy(b.data(), &rec, sizeof rec);
    return b;
}

constexpr Bytes kDefaultBytes = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x03, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00,
                                 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Comparing bits pins a float to its last digit and, unlike ==, tells -0.0 from 0.0.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(PrefsRecord, DefaultRecordBytes) {
    EXPECT_EQ(BytesOf(kDefaultPrefs), kDefaultBytes);

    // Only the largest code differs for 10 bits: 1023 is 0x03ff, stored low byte first at offsets
    // 28 and 29. The default input white is already 1023.
    Bytes tenBit = kDefaultBytes;
    tenBit[28] = 0xff;
    tenBit[29] = 0x03;
    EXPECT_EQ(BytesOf(MakeDefaultPrefs(10)), tenBit);
}

TEST(PrefsRecord, MaxCodeValueForEveryDepthByte) {
    struct Case {
        int32_t depth;
        uint32_t maxCode;
    };
    // The depth counts modulo 32: 33 gives the same as 1, and -1 and 127 the same as 31. Multiples
    // of 32, including 0 and -128, give all 32 bits set, not 0.
    const Case cases[] = {
        {10, 1023},        {16, 65535},       {8, 255},  {12, 4095}, {1, 1},
        {0, 0xFFFFFFFFu},  {32, 0xFFFFFFFFu}, {33, 1},   {-1, 0x7FFFFFFFu},
        {-128, 0xFFFFFFFFu}, {127, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        EXPECT_EQ(MaxCodeValueForDepth(c.depth), c.maxCode);
        const ImporterDPXPrefsRec rec = MakeDefaultPrefs(c.depth);
        EXPECT_EQ(rec.maxCodeValue, c.maxCode);
        // The white point keeps only the low 16 bits, so depth 0 with 0xFFFFFFFF gets 65535.
        EXPECT_EQ(rec.inputWhitePoint, c.maxCode & 0xFFFF);
        // Everything else is the default record.
        ImporterDPXPrefsRec rest = rec;
        // Puts the two fields that depend on depth back to their default values, so the byte
        // comparison proves that no other field moved.
        rest.maxCodeValue = 0;
        rest.inputWhitePoint = 1023;
        EXPECT_EQ(BytesOf(rest), kDefaultBytes);
    }
}

TEST(PrefsRecord, PresetTable) {
    ASSERT_EQ(kPresetCount, 4);
    const ImporterDPXPrefsRec& video = PresetRow(1);
    // The bits are checked as well as the quotients below, so the stored fractions cannot drift
    // even by one unit in the last place.
    EXPECT_EQ(Bits(video.convertedBlackPoint), 0x3D808081u);
    EXPECT_EQ(Bits(video.convertedWhitePoint), 0x3F6BEBECu);
    EXPECT_EQ(video.convertedBlackPoint, 16.0f / 255.0f);
    EXPECT_EQ(video.convertedWhitePoint, 235.0f / 255.0f);
    // The bit pattern of 1.7f.
    EXPECT_EQ(Bits(PresetRow(0).gamma), 0x3FD9999Au);

    const std::string labels[] = {"$$$/TarnelUI/ImporterDPXPrefs/Standard=Standard",
                                  "$$$/TarnelUI/ImporterDPXPrefs/Video=Video",
                                  "$$$/TarnelUI/ImporterDPXPrefs/FullRange=Full Range",
                                  "$$$/TarnelUI/ImporterDPXPrefs/OverRange=Over Range"};
    for (int row = 0; row < kPresetCount; ++row) {
        const PrefsPreset& p = kPresets[static_cast<std::size_t>(row)];
        // Popup indexes start at 2, so rows 0 to 3 are 2 to 5.
        EXPECT_EQ(p.popupIndex, row + 2);
        EXPECT_EQ(p.labelKey, labels[row]);
        EXPECT_EQ(p.values.version, 3);
        EXPECT_EQ(p.values.fileFormat, 0);
        EXPECT_EQ(p.values.units, 0u);
        EXPECT_EQ(p.values.maxCodeValue, 0u);
    }
    // The nearest rows outside the table on either side: the lookup throws instead of reading
    // beside it.
    EXPECT_THROW(PresetRow(4), std::out_of_range);
    EXPECT_THROW(PresetRow(-1), std::out_of_range);

    EXPECT_EQ(kUnits[0].units, 255u);
    EXPECT_EQ(kUnits[1].units, 65536u);
    EXPECT_EQ(kUnits[2].units, 1u);
    EXPECT_STREQ(kUnits[1].labelKey, "$$$/TarnelUI/ImporterDPXPrefs/16bpc=16-bpc (0-65536)");
    EXPECT_STREQ(kCustomLabelKey, "$$$/TarnelUI/ImporterDPXPrefs/Custom=Custom");
}

TEST(PrefsRecord, ApplyPresetRescalesAndKeepsClipFields) {
    struct Case {
        const char* name;
        int row;
        uint32_t maxCode;
        uint16_t black, white;
    };
    // Preset codes are on a 1023 scale and are multiplied by maxCode / 1023, dropping the
    // fraction: 95 * 65535 / 1023 is 6085.85 and becomes 6085. A largest code of 0 turns both
    // points into 0.
    const Case cases[] = {
        {"Standard 10-bit", 0, 1023, 95, 685},   {"Standard 16-bit", 0, 65535, 6085, 43882},
        {"Standard 12-bit", 0, 4095, 380, 2742}, {"Full Range 16-bit", 2, 65535, 0, 65535},
        {"not completed", 0, 0, 0, 0},           {"Video 16-bit", 1, 65535, 6085, 43882},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImporterDPXPrefsRec rec = MakeDefaultPrefs(16);
        // These values differ from the preset row's own, so the result shows which ones
        // ApplyPreset keeps and which it replaces.
        rec.version = 2;
        rec.maxCodeValue = c.maxCode;
        rec.units = 65536;
        rec.fileFormat = 2;
        ApplyPreset(rec, c.row);

        // Everything not overridden below must come from the preset row, including version, which
        // goes from 2 back to 3.
        ImporterDPXPrefsRec expected = PresetRow(c.row);
        expected.inputBlackPoint = c.black;
        expected.inputWhitePoint = c.white;
        // Neither the record's 2 nor the preset row's 0: applying a preset sets 1.
        expected.fileFormat = 1;
        expected.units = 65536;
        expected.maxCodeValue = c.maxCode;
        EXPECT_EQ(BytesOf(rec), BytesOf(expected));
    }
}

TEST(PrefsRecord, MatchPreset) {
    // Takes the record by value, so the shared preset rows are never altered.
    auto with = [](ImporterDPXPrefsRec rec, auto change) {
        change(rec);
        return rec;
    };
    // At 10 bits the scale is 1 and the codes stay 95 and 685, equal to the preset row. At 16 bits
    // they become 6085 and 43882.
    ImporterDPXPrefsRec standard10 = MakeDefaultPrefs(10);
    ApplyPreset(standard10, 0);
    ImporterDPXPrefsRec standard16 = MakeDefaultPrefs(16);
    ApplyPreset(standard16, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* name;
        ImporterDPXPrefsRec rec;
        std::optional<int> row;
    };
    // Codes are compared as stored, without scaling back, so a 16-bit white of 65535 is not Full
    // Range's 1023. Standard and Over Range differ only in rolloff, 20 against 0, so changing that
    // one field turns each into the other.
    const Case cases[] = {
        {"10-bit default is Full Range", MakeDefaultPrefs(10), 2},
        {"16-bit default is Custom", MakeDefaultPrefs(16), std::nullopt},
        {"Standard on 10-bit", standard10, 0},
        {"Standard on 16-bit is rescaled away", standard16, std::nullopt},
        {"rolloff 20 is Standard", with(PresetRow(3), [](auto& r) { r.highlightRolloff = 20; }), 0},
        {"rolloff 0 is Over Range", with(PresetRow(0), [](auto& r) { r.highlightRolloff = 0; }), 3},
        {"clip fields ignored", with(PresetRow(1), [](auto& r) {
             r.version = 1;
             r.fileFormat = 1;
             r.units = 1;
             r.maxCodeValue = 4095;
         }), 1},
        {"NaN gamma", with(PresetRow(2), [&](auto& r) { r.gamma = nan; }), std::nullopt},
        {"log byte 2 is not 1", with(PresetRow(0), [](auto& r) { r.logConversion = 2; }), std::nullopt},
        {"-0.0 equals 0.0", with(PresetRow(2), [](auto& r) { r.convertedBlackPoint = -0.0f; }), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchPreset(c.rec), c.row);
    }

    // Index 7 is the "NaN gamma" row, so a row added above it must move this index. The record's
    // bytes equal themselves, but NaN does not, so the comparison has to be by float value.
    const ImporterDPXPrefsRec nanGamma = cases[7].rec;
    EXPECT_FALSE(SameConversion(nanGamma, nanGamma));
}

TEST(PrefsRecord, DisplayScaling) {
    const float videoBlack = PresetRow(1).convertedBlackPoint;
    const float videoWhite = PresetRow(1).convertedWhitePoint;
    // The stored float is slightly above 16/255, and times 255 in double gives about 16.00000095.
    // An exact 16.0 therefore needs the product rounded.
    EXPECT_EQ(ShowConvertedPoint(videoBlack, 255), 16.0);
    EXPECT_EQ(ShowConvertedPoint(videoWhite, 255), 235.0);
    // 65536 is a power of two, so nothing is rounded and the stored fraction's own error shows:
    // 8421505 / 2^27 * 65536 = 4112.06298828125.
    EXPECT_EQ(ShowConvertedPoint(videoBlack, 65536), 4112.06298828125);
    EXPECT_EQ(ShowConvertedPoint(videoWhite, 65536), 60395.921875);
    EXPECT_EQ(ShowConvertedPoint(videoWhite, 1), static_cast<double>(videoWhite));
    // Shown values are held between 0 and the scale.
    EXPECT_EQ(ShowConvertedPoint(1.5f, 255), 255.0);
    EXPECT_EQ(ShowConvertedPoint(-0.5f, 255), 0.0);

    // Storing 16 gives back the preset's exact bits. Without that, MatchPreset, which allows no
    // tolerance, would no longer recognise Video after an edit that changes nothing.
    EXPECT_EQ(Bits(StoreConvertedPoint(16.0, 255)), 0x3D808081u);
    EXPECT_EQ(Bits(StoreConvertedPoint(235.0, 255)), 0x3F6BEBECu);
    EXPECT_EQ(StoreConvertedPoint(300.0, 255), 1.0f);
    EXPECT_EQ(StoreConvertedPoint(-3.0, 255), 0.0f);
    EXPECT_EQ(StoreConvertedPoint(0.25, 1), 0.25f);
    // Even after dividing by 65536 this is far beyond the largest float, and it must still end at
    // the limit.
    EXPECT_EQ(StoreConvertedPoint(1e300, 65536), 1.0f);
    EXPECT_EQ(StoreConvertedPoint(-1e300, 65536), 0.0f);
    // A shown value stores back to the same fraction.
    EXPECT_EQ(StoreConvertedPoint(ShowConvertedPoint(videoWhite, 65536), 65536), videoWhite);
}

TEST(PrefsRecord, PassThrough) {
    auto with = [](ImporterDPXPrefsRec rec, auto change) {
        change(rec);
        return rec;
    };
    struct Case {
        const char* name;
        ImporterDPXPrefsRec rec;
        int32_t depth;
        bool packed;
        bool pass;
    };
    // The first and third rows share record and depth, so the packed flag alone refuses. The white
    // point must be the largest code of the depth: 1023 is neutral at 10 bits but not at 16.
    const Case cases[] = {
        {"10-bit neutral", MakeDefaultPrefs(10), 10, false, true},
        {"16-bit neutral", MakeDefaultPrefs(16), 16, false, true},
        {"packed never", MakeDefaultPrefs(10), 10, true, false},
        {"gamma 1.0001", with(MakeDefaultPrefs(10), [](auto& r) { r.gamma = 1.0001f; }), 10, false, false},
        {"16-bit with white 1023", with(MakeDefaultPrefs(16), [](auto& r) { r.inputWhitePoint = 1023; }), 16,
         false, false},
        {"clip fields ignored", with(MakeDefaultPrefs(10), [](auto& r) {
             r.units = 1;
             r.fileFormat = 1;
             r.version = 2;
             // Still passes with 0 here, so the neutral white comes from the depth argument, not
             // from this field.
             r.maxCodeValue = 0;
         }), 10, false, true},
        {"log on", with(MakeDefaultPrefs(10), [](auto& r) { r.logConversion = 1; }), 10, false, false},
        {"rolloff", with(MakeDefaultPrefs(10), [](auto& r) { r.highlightRolloff = 1; }), 10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPassThrough(c.rec, c.depth, c.packed), c.pass);
    }
}

} // namespace
