#include "ReferenceKernels.h"
#include "logconv/TransferTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The conversion fields as a clip's record holds them, levels as fractions.
struct Conversion {
    int32_t lo;
    int32_t hi;
    float black;
    float white;
    float gamma;
    int32_t rolloff;
    bool log;
};

const float kVideoBlack = std::bit_cast<float>(0x3D808081u);  // 16/255
const float kVideoWhite = std::bit_cast<float>(0x3F6BEBECu);  // 235/255

const Conversion kNeutral10{0, 1023, 0.0f, 1.0f, 1.0f, 0, false};
const Conversion kStandard{95, 685, 0.0f, 1.0f, 1.7f, 20, true};
const Conversion kVideo{95, 685, kVideoBlack, kVideoWhite, 1.7f, 20, true};
const Conversion kOverRange{95, 685, 0.0f, 1.0f, 1.7f, 0, true};
const Conversion kLinearGamma{95, 685, 0.0f, 1.0f, 1.7f, 0, false};

std::vector<uint8_t> ByteTable(const Conversion& c, uint32_t entries = 1024, uint32_t maxCode = 1023) {
    std::vector<uint8_t> t(entries, 0xAA);
    reference::BuildByteTransferTable(t.data(), entries, c.lo, c.black * 255.0f, c.hi, c.white * 255.0f, maxCode, c.gamma,
                           c.rolloff, c.log);
    return t;
}

std::vector<float> FloatTable(const Conversion& c, uint32_t entries = 1024, uint32_t maxCode = 1023) {
    std::vector<float> t(entries, -7.0f);
    reference::BuildFloatTransferTable(t.data(), entries, c.lo, c.black, c.hi, c.white, maxCode, c.gamma, c.rolloff, c.log);
    return t;
}

// Expects table[from..to] == value, naming the first code that differs.
template <class T, class V>
void ExpectRun(const std::vector<T>& table, size_t from, size_t to, V value) {
    for (size_t c = from; c <= to; ++c)
        if (table[c] != static_cast<T>(value)) {
            ADD_FAILURE() << "code " << c << ": " << +table[c] << " != " << +static_cast<T>(value);
            return;
        }
}

TEST(ByteTransferTable, NeutralTenBit) {
    const auto t = ByteTable(kNeutral10);
    ExpectRun(t, 0, 2, 0);
    EXPECT_EQ(t[3], 1);
    EXPECT_EQ(t[512], 128);
    ExpectRun(t, 1022, 1023, 255);
    for (size_t c = 1; c < t.size(); ++c)
        ASSERT_GE(t[c], t[c - 1]) << c;
}

TEST(FloatTransferTable, NeutralTenBit) {
    const auto t = FloatTable(kNeutral10);
    for (int c = 0; c < 1024; ++c)
        ASSERT_FLOAT_EQ(t[c], static_cast<float>(c) / 1023.0f) << c;
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1023], 1.0f);
}

TEST(TransferTables, NeutralSixteenBit) {
    const Conversion neutral16{0, 65535, 0.0f, 1.0f, 1.0f, 0, false};
    const auto b = ByteTable(neutral16, 65536, 65535);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[128], 0);
    EXPECT_EQ(b[129], 1);  // 129 * 255 / 65535 + 0.5 just passes 1
    EXPECT_EQ(b[32768], 128);
    EXPECT_EQ(b[65535], 255);
    const auto f = FloatTable(neutral16, 65536, 65535);
    for (int c = 0; c < 65536; c += 97)
        ASSERT_FLOAT_EQ(f[c], static_cast<float>(c) / 65535.0f) << c;
    EXPECT_EQ(f[65535], 1.0f);
}

TEST(ByteTransferTable, Standard) {
    const auto t = ByteTable(kStandard);
    ExpectRun(t, 0, 100, 0);
    EXPECT_EQ(t[101], 1);
    EXPECT_EQ(t[445], 74);
    EXPECT_EQ(t[664], 230);
    EXPECT_EQ(t[685], 245);
    EXPECT_EQ(t[700], 250);
    EXPECT_LT(t[721], 255);
    ExpectRun(t, 722, 1023, 255);
}

TEST(FloatTransferTable, Standard) {
    const auto t = FloatTable(kStandard);
    EXPECT_NEAR(t[445], 0.2888f, 5e-5f);
    EXPECT_NEAR(t[685], 0.9591f, 5e-5f);
    EXPECT_LT(t[729], 1.0f);
    ExpectRun(t, 730, 1023, 1.0f);
}

TEST(TransferTables, OverRange) {
    const auto b = ByteTable(kOverRange);
    EXPECT_LT(b[684], 255);
    ExpectRun(b, 685, 1023, 255);
    const auto f = FloatTable(kOverRange);
    EXPECT_EQ(f[685], 1.0f);
    EXPECT_NEAR(f[686], 1.0049f, 5e-5f);
    EXPECT_NEAR(f[1023], 4.87f, 5e-3f);
    for (size_t c = 96; c < f.size(); ++c)
        ASSERT_GT(f[c], f[c - 1]) << c;  // super-white keeps rising
}

TEST(ByteTransferTable, Video) {
    const auto t = ByteTable(kVideo);
    ExpectRun(t, 0, 95, 16);
    ExpectRun(t, 765, 1023, 235);
}

TEST(TransferTables, LinearWithGamma) {
    const auto f = FloatTable(kLinearGamma);
    ExpectRun(f, 0, 95, 0.0f);
    EXPECT_EQ(f[685], 1.0f);
    EXPECT_NEAR(f[1023], 1.3053f, 5e-5f);
    const auto b = ByteTable(kLinearGamma);
    EXPECT_LT(b[683], 255);
    ExpectRun(b, 684, 1023, 255);
}

TEST(ByteTransferTable, BlackPointAtOrAboveKneeStartsTheCubicAtTheKnee) {
    const auto t = ByteTable({95, 100, 0.0f, 1.0f, 1.0f, 20, true});
    ExpectRun(t, 0, 94, 0);
    EXPECT_EQ(t[95], 15);
    EXPECT_LT(t[96], t[150]);
    ExpectRun(t, 180, 1023, 255);  // knee 80 + 5 * 20
}

TEST(TransferTables, KneeBelowTwoSkipsTheRolloff) {
    const Conversion c{0, 20, 0.0f, 1.0f, 1.0f, 19, true};
    const auto b = ByteTable(c);
    EXPECT_EQ(b[0], 0);
    ExpectRun(b, 1, 1023, 255);
    const auto f = FloatTable(c);
    ExpectRun(f, 1, 1023, 1.0f);
}

TEST(FloatTransferTable, RolloffPastMaxCodeEndsInWhite) {
    const auto t = FloatTable({95, 1000, 0.0f, 1.0f, 1.7f, 20, true});
    // Knee 980, cubic end clipped to maxCode 1023.
    EXPECT_LT(t[1022], 1.0f);
    EXPECT_GT(t[1022], t[980]);
    EXPECT_EQ(t[1023], 1.0f);
}

// Storage always covers the bit depth; maxCode only shapes the values.
TEST(TransferTables, MaxCodeBelowStorageRepeatsTheLastEntry) {
    const auto b = ByteTable(kNeutral10, 1024, 1000);
    EXPECT_EQ(b[1000], 249);  // the ramp still runs to hi 1023
    ExpectRun(b, 1001, 1023, 249);
    const auto f = FloatTable(kOverRange, 1024, 1000);
    ExpectRun(f, 1001, 1023, f[1000]);
    const auto f0 = FloatTable(kOverRange, 1024, 0);
    ExpectRun(f0, 0, 1023, f0[0]);
}

TEST(TransferTables, MaxCodeAboveStorageShapesTheCurve) {
    // Linear: the ramp runs to hi whatever maxCode past the storage is set.
    const auto b = ByteTable(kNeutral10, 1024, 4095);
    EXPECT_EQ(b[1023], 255);
    // Log: maxCode is the scale of the density step, so the curve still
    // reaches W at hi; a maxCode past what 32 bits of storage could index
    // builds a table all the same.
    const auto f = FloatTable(kOverRange, 1024, 4095);
    EXPECT_EQ(f[685], 1.0f);
    EXPECT_LT(f[686] - f[685], FloatTable(kOverRange)[686] - 1.0f);
    const auto fHuge = FloatTable({95, 1000, 0.0f, 1.0f, 1.7f, 20, true}, 1024, std::numeric_limits<uint32_t>::max());
    for (float v : fHuge)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(ByteTransferTable, StoreRoundsSaturatesAndWraps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float v;
        uint8_t stored;
    } cases[] = {
        {0.0f, 0},     {0.49f, 0},       {0.5f, 1},     {127.5f, 128}, {254.49f, 254},     {255.0f, 255},
        {255.5f, 0},   {300.0f, 44},     {-0.6f, 0},    {-1.6f, 0xFF}, {nan, 0},            {inf, 0xFF},
        {-inf, 0},     {3e9f, 0xFF},     {-3e9f, 0},    {1e30f, 0xFF}, {65794.0f, 0x02},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreByteLevel(c.v), c.stored) << c.v;
}

TEST(TransferTables, EntriesForDepth) {
    EXPECT_EQ(TableEntriesForDepth(10), 1024u);
    EXPECT_EQ(TableEntriesForDepth(16), 65536u);
    EXPECT_EQ(TableEntriesForDepth(8), 256u);
    EXPECT_EQ(TableEntriesForDepth(0), 0u);
    EXPECT_EQ(TableEntriesForDepth(17), 0u);
    EXPECT_EQ(TableEntriesForDepth(-3), 0u);
    EXPECT_EQ(TableEntriesForDepth(32), 0u);
}

// Arguments a damaged record can carry: the table alone is written, whatever
// the values come out as. Guards on both sides catch stray writes; ASan
// catches the rest.
struct Hostile {
    const char* name;
    int32_t lo;
    int32_t hi;
    float black;
    float white;
    uint32_t maxCode;
    float gamma;
    int32_t rolloff;
};

class HostileArguments : public testing::TestWithParam<Hostile> {};

template <class T>
void ExpectOnlyTableWritten(const Hostile& h, bool log, uint32_t entries) {
    constexpr size_t kGuard = 64;
    const T sentinel = static_cast<T>(0x5A);
    std::vector<T> storage(entries + 2 * kGuard, sentinel);
    T* table = storage.data() + kGuard;
    if constexpr (std::is_same_v<T, uint8_t>)
        reference::BuildByteTransferTable(table, entries, h.lo, h.black, h.hi, h.white, h.maxCode, h.gamma, h.rolloff, log);
    else
        reference::BuildFloatTransferTable(table, entries, h.lo, h.black, h.hi, h.white, h.maxCode, h.gamma, h.rolloff, log);
    for (size_t i = 0; i < kGuard; ++i) {
        ASSERT_EQ(storage[i], sentinel) << "before the table, log " << log;
        ASSERT_EQ(storage[kGuard + entries + i], sentinel) << "after the table, log " << log;
    }
    if constexpr (std::is_same_v<T, float>) {
        for (uint32_t c = 0; c < entries; ++c)
            ASSERT_TRUE(std::isfinite(table[c])) << "code " << c << ", log " << log;
    }
}

TEST_P(HostileArguments, WriteOnlyTheTable) {
    const Hostile& h = GetParam();
    for (uint32_t entries : {1024u, 65536u})
        for (bool log : {false, true}) {
            ExpectOnlyTableWritten<uint8_t>(h, log, entries);
            ExpectOnlyTableWritten<float>(h, log, entries);
        }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kHuge = std::numeric_limits<float>::max();

INSTANTIATE_TEST_SUITE_P(
    TransferTables, HostileArguments,
    testing::Values(Hostile{"loPastTable", 70000, 80000, 0, 1, 1023, 1.7f, 20},
                    Hostile{"loPastMaxCode", 1500, 2000, 0, 1, 1023, 1.0f, 0},
                    Hostile{"loEqualsHi", 500, 500, 0, 1, 1023, 1.7f, 20},
                    Hostile{"crossedPoints", 700, 300, 0, 1, 1023, 1.7f, 20},
                    Hostile{"hiZero", 0, 0, 0, 1, 1023, 1.0f, 150},
                    Hostile{"negativePoints", -5000, -10, 0, 1, 1023, 1.0f, 3},
                    Hostile{"gammaZero", 95, 685, 0, 1, 1023, 0.0f, 20},
                    Hostile{"gammaNegative", 95, 685, 0, 1, 1023, -2.0f, 20},
                    Hostile{"gammaNaN", 95, 685, 0, 1, 1023, kNaN, 20},
                    Hostile{"levelsNaN", 95, 685, kNaN, kNaN, 1023, 1.7f, 20},
                    Hostile{"levelsHuge", 95, 685, -kHuge, kHuge, 1023, 1.7f, 20},
                    Hostile{"rolloffHuge", 95, 685, 0, 1, 1023, 1.7f, 65535},
                    Hostile{"rolloffNegative", 95, 685, 0, 1, 1023, 1.7f, -40},
                    Hostile{"maxCodeZero", 95, 685, 0, 1, 0, 1.7f, 20},
                    Hostile{"maxCodeHuge", 95, 685, 0, 1, std::numeric_limits<uint32_t>::max(), 1.7f, 20},
                    Hostile{"everythingHuge", std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min(), kHuge, kNaN,
                            std::numeric_limits<uint32_t>::max(), 1e-30f, std::numeric_limits<int32_t>::max()}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// A table built in pieces, as a caller sharing the build over threads does,
// is the table built whole.
TEST(TransferTables, RangesBuildTheSameTable) {
    const struct {
        Conversion c;
        uint32_t entries, maxCode;
    } cases[] = {
        {kStandard, 1024, 1023},         {kOverRange, 1024, 1023}, {kLinearGamma, 1024, 1023},
        {kVideo, 1024, 1000},            {kOverRange, 65536, 65535},
        {{6080, 43840, 0.0f, 1.0f, 1.7f, 1280, true}, 65536, 65535},
        {{95, 1000, 0.0f, 1.0f, 1.7f, 20, true}, 1024, std::numeric_limits<uint32_t>::max()},
        {{95, 100, 0.0f, 1.0f, 1.0f, 20, true}, 1024, 1023},
    };
    for (const auto& k : cases) {
        const auto& c = k.c;
        const auto wholeB = ByteTable(c, k.entries, k.maxCode);
        const auto wholeF = FloatTable(c, k.entries, k.maxCode);
        std::vector<uint8_t> b(k.entries, 0xAA);
        std::vector<float> f(k.entries, -7.0f);
        // Uneven pieces, the last reaching past the table.
        for (uint32_t first = 0; first < k.entries; first += 333) {
            BuildByteTransferTable(b.data(), k.entries, first, first + 333, c.lo, c.black * 255.0f, c.hi,
                                        c.white * 255.0f, k.maxCode, c.gamma, c.rolloff, c.log);
            BuildFloatTransferTable(f.data(), k.entries, first, first + 333, c.lo, c.black, c.hi, c.white,
                                         k.maxCode, c.gamma, c.rolloff, c.log);
        }
        EXPECT_EQ(b, wholeB) << c.lo << " " << c.hi << " " << k.maxCode;
        EXPECT_EQ(f, wholeF) << c.lo << " " << c.hi << " " << k.maxCode;
    }
    std::vector<uint8_t> untouched(16, 0x11);
    BuildByteTransferTable(untouched.data(), 16, 16, 4000, 0, 0, 15, 255, 15, 1, 0, false);
    BuildByteTransferTable(untouched.data(), 16, 9, 3, 0, 0, 15, 255, 15, 1, 0, false);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0x11));
}

TEST(TransferTables, EmptyStorageWritesNothing) {
    reference::BuildByteTransferTable(nullptr, 1024, 0, 0, 1023, 255, 1023, 1, 0, false);
    uint8_t one = 0x77;
    reference::BuildByteTransferTable(&one, 0, 0, 0, 1023, 255, 1023, 1, 0, false);
    EXPECT_EQ(one, 0x77);
}

} // namespace
