// A clip of any depth whose codes are a 10-bit clip's scaled to its range
// converts to the 10-bit clip's picture, and no float table holds a level
// that is not a number.
#include "ReferenceKernels.h"
#include "logconv/TransferTables.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr float kFloatTop = std::numeric_limits<float>::max();

std::vector<float> FloatTable(const ImporterDPXPrefsRec& r) {
    std::vector<float> t(r.maxCodeValue + 1);
    reference::BuildFloatTransferTable(t.data(), static_cast<uint32_t>(t.size()), r.inputBlackPoint,
                                       r.convertedBlackPoint, r.inputWhitePoint, r.convertedWhitePoint,
                                       r.maxCodeValue, r.gamma, r.highlightRolloff, r.logConversion != 0);
    return t;
}

std::vector<uint8_t> ByteTable(const ImporterDPXPrefsRec& r) {
    std::vector<uint8_t> t(r.maxCodeValue + 1);
    reference::BuildByteTransferTable(t.data(), static_cast<uint32_t>(t.size()), r.inputBlackPoint,
                                      r.convertedBlackPoint * 255.0f, r.inputWhitePoint,
                                      r.convertedWhitePoint * 255.0f, r.maxCodeValue, r.gamma,
                                      r.highlightRolloff, r.logConversion != 0);
    return t;
}

// A record made for a 10-bit clip, as the dialog would make it for a clip of
// another depth: the input points scaled as the presets scale them.
ImporterDPXPrefsRec AtDepth(ImporterDPXPrefsRec tenBit, int32_t depth) {
    const uint32_t maxCode = MaxCodeValueForDepth(depth);
    tenBit.inputBlackPoint = static_cast<uint16_t>(uint32_t{tenBit.inputBlackPoint} * maxCode / 1023u);
    tenBit.inputWhitePoint = static_cast<uint16_t>(uint32_t{tenBit.inputWhitePoint} * maxCode / 1023u);
    tenBit.maxCodeValue = maxCode;
    return tenBit;
}

ImporterDPXPrefsRec Preset(int row) {
    ImporterDPXPrefsRec r = MakeDefaultPrefs(10);
    ApplyPreset(r, row);
    return r;
}

ImporterDPXPrefsRec Custom(uint16_t lo, uint16_t hi, float gamma, uint16_t rolloff, bool log) {
    ImporterDPXPrefsRec r = MakeDefaultPrefs(10);
    r.inputBlackPoint = lo;
    r.inputWhitePoint = hi;
    r.gamma = gamma;
    r.highlightRolloff = rolloff;
    r.logConversion = log ? 1 : 0;
    return r;
}

// The four presets and records the dialog accepts that stress the curve's
// scaling: small and large rolloffs, both ends of gamma's useful range.
std::vector<ImporterDPXPrefsRec> Records() {
    std::vector<ImporterDPXPrefsRec> out;
    for (int row = 0; row < kPresetCount; ++row) out.push_back(Preset(row));
    out.push_back(Custom(95, 685, 1.7f, 1, true));
    out.push_back(Custom(95, 685, 1.7f, 2, true));
    out.push_back(Custom(95, 685, 1.7f, 7, true));
    out.push_back(Custom(95, 685, 1.7f, 150, true));
    out.push_back(Custom(0, 1023, 0.6f, 40, true));
    out.push_back(Custom(200, 900, 2.5f, 0, true));
    out.push_back(Custom(64, 940, 1.0f, 0, false));
    out.push_back(Custom(95, 685, 0.45f, 20, false));
    return out;
}

// The largest change of the table between neighbouring codes around c.
float LocalStep(const std::vector<float>& t, std::size_t c) {
    const std::size_t below = c == 0 ? 0 : c - 1, above = std::min(c + 1, t.size() - 1);
    return std::max(std::abs(t[c] - t[below]), std::abs(t[above] - t[c]));
}

TEST(EveryDepth, LevelsFollowTheTenBitClip) {
    for (const int32_t depth : {8, 12, 16})
        for (const auto& tenBit : Records()) {
            const ImporterDPXPrefsRec r = AtDepth(tenBit, depth);
            const auto f10 = FloatTable(tenBit), f = FloatTable(r);
            const auto b10 = ByteTable(tenBit), b = ByteTable(r);
            const double maxCode = r.maxCodeValue;
            float worst = 0.0f;
            int worstByte = 0;
            for (uint32_t c = 0; c <= 1023; ++c) {
                const auto at = static_cast<std::size_t>(std::lround(c * maxCode / 1023.0));
                // At 8 bits a code lies up to half a code from the 10-bit one,
                // and the scaled points truncate by up to one more.
                const float bound = depth == 8 ? 2.5e-3f + 1.5f * LocalStep(f, at) : 2.5e-3f;
                const float off = std::abs(f[at] - f10[c]);
                if (off > bound) {
                    worst = std::max(worst, off);
                    ADD_FAILURE() << "depth " << depth << " record lo " << tenBit.inputBlackPoint << " hi "
                                  << tenBit.inputWhitePoint << " gamma " << tenBit.gamma << " rolloff "
                                  << tenBit.highlightRolloff << " log " << +tenBit.logConversion << ": code " << c
                                  << " gives " << f[at] << ", 10 bits " << f10[c];
                    break;
                }
                const int byteOff = std::abs(int{b[at]} - int{b10[c]});
                const int byteBound =
                    depth == 8 ? 1 + int{b[std::min<std::size_t>(at + 1, b.size() - 1)]} - int{b[at == 0 ? 0 : at - 1]}
                               : 1;
                if (byteOff > byteBound) {
                    worstByte = byteOff;
                    ADD_FAILURE() << "depth " << depth << " byte table, rolloff " << tenBit.highlightRolloff
                                  << " log " << +tenBit.logConversion << ": code " << c << " gives " << +b[at]
                                  << ", 10 bits " << +b10[c];
                    break;
                }
            }
            EXPECT_EQ(worst, 0.0f);
            EXPECT_EQ(worstByte, 0);
        }
}

// A small rolloff still bends the curve into white where the 10-bit clip's
// does; rounded to no code it would let an 8-bit float table climb to 4.9.
TEST(EveryDepth, ASmallRolloffKeepsACode) {
    for (const uint16_t rolloff : {1, 2})
        for (const int32_t depth : {8, 10, 12, 16}) {
            const auto f = FloatTable(AtDepth(Custom(95, 685, 1.7f, rolloff, true), depth));
            EXPECT_EQ(*std::max_element(f.begin(), f.end()), 1.0f) << "depth " << depth << " rolloff " << rolloff;
        }
}

// Where the rolloff starts and how long it runs are whole codes, rounded:
// at 8 bits rolloff 7 is 1.74 codes below white (so 2), over 8.72 codes (9).
TEST(EveryDepth, RolloffCodesAreRounded) {
    ImporterDPXPrefsRec bent = Custom(0, 240, 1.0f, 7, true), straight = Custom(0, 240, 1.0f, 0, true);
    bent.maxCodeValue = straight.maxCodeValue = 255;
    const auto f = FloatTable(bent), unbent = FloatTable(straight);
    const uint32_t knee = 240 - 2, end = knee + 9;
    EXPECT_EQ(f[knee - 1], unbent[knee - 1]);  // the curve itself up to the knee
    EXPECT_NE(f[knee], unbent[knee]);
    EXPECT_LT(f[end - 1], 1.0f);
    for (uint32_t c = end; c <= 255; ++c) ASSERT_EQ(f[c], 1.0f) << c;
}

// Over Range at 10 bits is what it always was, entry for entry: the scaled
// density step is 0.002 itself there.
TEST(EveryDepth, TenBitTablesAreUnchanged) {
    const ImporterDPXPrefsRec r = Preset(3);
    const auto f = FloatTable(r);
    const float s = 1.0f / r.gamma;
    const auto exposure = [&](int c) {
        return powf(powf(10.0f, (static_cast<float>(c - 685) * 0.002f) / 0.6f), s);
    };
    const float g = 1.0f / (1.0f - exposure(95)), o = g - 1.0f;
    for (int c = 95; c <= 1023; ++c) ASSERT_EQ(f[c], exposure(c) * g - o) << c;
}

// Every record the dialog can make, at every depth: finite levels, with those
// past the float range kept at its largest number and a NaN as black.
TEST(EveryDepth, FloatLevelsAreAlwaysNumbers) {
    for (const int32_t depth : {8, 10, 12, 16})
        for (const float gamma : {0.01f, 0.05f, 1.0f, 5.0f})
            for (const bool log : {false, true})
                for (const uint16_t rolloff : {0, 20, 150})
                    for (const auto& [lo, hi] : {std::pair{0, 1023}, {95, 685}, {0, 100}, {900, 800}, {500, 500}})
                        for (const auto& [black, white] : {std::pair{0.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}}) {
                            ImporterDPXPrefsRec r = Custom(static_cast<uint16_t>(lo), static_cast<uint16_t>(hi),
                                                           gamma, rolloff, log);
                            r.convertedBlackPoint = black;
                            r.convertedWhitePoint = white;
                            const auto f = FloatTable(AtDepth(r, depth));
                            const auto bad = std::find_if(f.begin(), f.end(), [](float v) { return !std::isfinite(v); });
                            ASSERT_EQ(bad, f.end()) << "depth " << depth << " gamma " << gamma << " log " << log
                                                    << " rolloff " << rolloff << " lo " << lo << " hi " << hi
                                                    << " B " << black << " W " << white << ": code "
                                                    << (bad - f.begin()) << " is " << *bad;
                        }
}

TEST(EveryDepth, LevelsPastTheFloatRangeAreKeptAtItsEnds) {
    // Gamma 0.01 raises the log curve to the 100th power: from hi + 116 on
    // it passes the float range.
    const auto over = FloatTable(Custom(95, 685, 0.01f, 0, true));
    EXPECT_LT(over[685 + 110], kFloatTop);
    EXPECT_EQ(over[685 + 120], kFloatTop);
    EXPECT_EQ(over[1023], kFloatTop);
    // Linear alike, and black above white turns it over.
    ImporterDPXPrefsRec linear = Custom(0, 200, 0.01f, 0, false);
    EXPECT_EQ(FloatTable(linear)[1023], kFloatTop);
    linear.convertedBlackPoint = 1.0f;
    linear.convertedWhitePoint = 0.0f;
    EXPECT_EQ(FloatTable(linear)[1023], -kFloatTop);
    // Black equal to white: what would be inf x 0 is black itself.
    ImporterDPXPrefsRec flat = Custom(95, 685, 0.01f, 0, true);
    flat.convertedBlackPoint = flat.convertedWhitePoint = 0.25f;
    const auto f = FloatTable(flat);
    EXPECT_EQ(f[1023], 0.25f);
    EXPECT_EQ(f[300], 0.25f);
}

} // namespace
