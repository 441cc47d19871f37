#include "FakeHost.h"
#include "formats/ClipSettings.h"
#include "protocol/ResultCodes.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using fakehost::FakeHost;
using Calls = std::vector<std::string>;

struct ClipInfo {
    alignas(8) std::array<uint8_t, 214> bytes{};
    char* Prefs() const {
        char* p;
        p = hostrec::Get(bytes.data(), hostrec::clipinfo::prefs);
        return p;
    }
    void SetPrefs(char* p) { hostrec::Put(bytes.data(), hostrec::clipinfo::prefs, p); }
};

std::vector<uint8_t> Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

std::vector<uint8_t> Bytes(const ImporterDPXPrefsRec& rec) { return Bytes(&rec, sizeof rec); }

ImporterDPXPrefsRec Stored(uint16_t white, uint32_t maxCode, int32_t version = 3) {
    ImporterDPXPrefsRec rec = kDefaultPrefs;
    rec.version = version;
    rec.inputBlackPoint = 95;
    rec.inputWhitePoint = white;
    rec.maxCodeValue = maxCode;
    rec.units = 65536;
    return rec;
}

TEST(ClipSettings, NewRecords) {
    struct Case {
        const char* name;
        bool isDPX;
        int32_t depth;
        uint8_t fileFormat;
        uint16_t white;
        uint32_t maxCode;
    };
    const Case cases[] = {
        {"10-bit DPX", true, 10, 0, 1023, 1023},
        {"16-bit Cineon", false, 16, 1, 65535, 65535},
        {"depth 0", false, 0, 1, 0xFFFF, 0xFFFFFFFFu},
        {"depth byte 200", true, -56, 0, 255, 255},
    };
    for (bool dirty : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dirty ? ", host block not cleared" : ""));
            FakeHost host;
            host.dirtyNewBlocks = dirty;
            ClipInfo info;
            ASSERT_EQ(PrepareClipSettings(info.bytes.data(), host.StdParams(), c.isDPX, c.depth), RES_OK);
            EXPECT_EQ(host.calls, Calls{"new 32"});
            ASSERT_TRUE(host.Owns(info.Prefs()));
            ImporterDPXPrefsRec expected = kDefaultPrefs;
            expected.fileFormat = c.fileFormat;
            expected.inputWhitePoint = c.white;
            expected.maxCodeValue = c.maxCode;
            EXPECT_EQ(Bytes(info.Prefs(), 32), Bytes(expected));
        }
    }
}

TEST(ClipSettings, StoredRecords) {
    ImporterDPXPrefsRec v2 = Stored(685, 0, 2);
    v2.inputWhitePoint = 700;
    ImporterDPXPrefsRec v2High = Stored(2000, 0, 2);
    ImporterDPXPrefsRec v1 = kDefaultPrefs;
    v1.version = 1;

    struct Case {
        const char* name;
        std::vector<uint8_t> stored;  // the block's bytes, its size the stored size
        int32_t depth;
        int32_t result;
        bool moved;
        std::vector<uint8_t> after;  // the record at 206 afterwards (all of it)
        Calls calls;
    };
    auto prefix = [](const ImporterDPXPrefsRec& rec, std::size_t n) { return Bytes(&rec, n); };
    auto completed = [](ImporterDPXPrefsRec rec, std::size_t keep, uint32_t m) {
        std::memset(reinterpret_cast<char*>(&rec) + keep, 0, sizeof rec - keep);
        if (rec.maxCodeValue == 0) {
            rec.maxCodeValue = m;
            rec.inputWhitePoint = static_cast<uint16_t>(m);
        }
        return Bytes(rec);
    };
    auto padded = [](ImporterDPXPrefsRec rec, std::size_t keep) {
        std::memset(reinterpret_cast<char*>(&rec) + keep, 0, sizeof rec - keep);
        return Bytes(rec);
    };
    std::vector<uint8_t> v3Long = Bytes(Stored(685, 1023));
    v3Long.resize(36);
    std::vector<uint8_t> v2Long = Bytes(v2);
    v2Long.resize(33);
    ImporterDPXPrefsRec blackPastTop = Stored(1023, 1023);
    blackPastTop.inputBlackPoint = 1024;
    auto gamma = [](float g) {
        ImporterDPXPrefsRec rec = Stored(685, 1023);
        rec.gamma = g;
        return rec;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
    const float kHugeGamma = std::numeric_limits<float>::max();

    const Case cases[] = {
        {"v3 kept", Bytes(Stored(685, 1023)), 10, RES_OK, false, Bytes(Stored(685, 1023)), {"size"}},
        {"v3 white above the range", Bytes(Stored(2000, 1023)), 10, RES_BAD_SETTINGS, false,
         Bytes(Stored(2000, 1023)), {"size"}},
        {"v3 white at the top code", Bytes(Stored(1023, 1023)), 10, RES_OK, false, Bytes(Stored(1023, 1023)),
         {"size"}},
        {"v3 white one past the top code", Bytes(Stored(1024, 1023)), 10, RES_BAD_SETTINGS, false,
         Bytes(Stored(1024, 1023)), {"size"}},
        {"v3 black one past the top code", Bytes(blackPastTop), 10, RES_BAD_SETTINGS, false, Bytes(blackPastTop),
         {"size"}},
        {"v3 16-bit takes 65535", Bytes(Stored(65535, 65535)), 16, RES_OK, false, Bytes(Stored(65535, 65535)),
         {"size"}},
        {"v3 range not set yet", Bytes(Stored(685, 0)), 16, RES_OK, false, completed(Stored(685, 0), 32, 65535),
         {"size"}},
        {"v3 in 36 bytes", v3Long, 10, RES_BAD_SETTINGS, false, v3Long, {"size"}},
        {"v3 in 31 bytes", prefix(Stored(685, 1023), 31), 10, RES_BAD_SETTINGS, false,
         prefix(Stored(685, 1023), 31), {"size"}},
        {"version 0", Bytes(Stored(685, 1023, 0)), 10, RES_BAD_SETTINGS, false, Bytes(Stored(685, 1023, 0)),
         {"size"}},
        {"version 4", Bytes(Stored(685, 1023, 4)), 10, RES_BAD_SETTINGS, false, Bytes(Stored(685, 1023, 4)),
         {"size"}},
        {"3-byte block", {3, 0, 0}, 10, RES_BAD_SETTINGS, false, {3, 0, 0}, {"size"}},
        {"empty block", {}, 10, RES_BAD_SETTINGS, false, {}, {"size"}},
        {"stored record of depth 0", Bytes(Stored(0, 1023)), 0, RES_BAD_SETTINGS, false, Bytes(Stored(0, 1023)),
         {"size"}},
        {"v2 of 24 bytes moved", prefix(v2, 24), 10, RES_OK, true, completed(v2, 24, 1023), {"size", "new 32"}},
        {"v1 of 20 bytes moved", prefix(v1, 20), 16, RES_OK, true, completed(v1, 20, 65535), {"size", "new 32"}},
        // Too short to hold a gamma: the zero it reads as is no gamma.
        {"v1 of 4 bytes moved, then no gamma", prefix(v1, 4), 16, RES_BAD_SETTINGS, true, padded(v1, 4),
         {"size", "new 32"}},
        {"gamma 0.01 kept", Bytes(gamma(0.01f)), 10, RES_OK, false, Bytes(gamma(0.01f)), {"size"}},
        {"gamma 0", Bytes(gamma(0.0f)), 10, RES_BAD_SETTINGS, false, Bytes(gamma(0.0f)), {"size"}},
        {"gamma -0", Bytes(gamma(-0.0f)), 10, RES_BAD_SETTINGS, false, Bytes(gamma(-0.0f)), {"size"}},
        {"gamma negative", Bytes(gamma(-1.7f)), 10, RES_BAD_SETTINGS, false, Bytes(gamma(-1.7f)), {"size"}},
        {"gamma NaN", Bytes(gamma(kNaN)), 10, RES_BAD_SETTINGS, false, Bytes(gamma(kNaN)), {"size"}},
        {"gamma infinite", Bytes(gamma(kInf)), 10, RES_BAD_SETTINGS, false, Bytes(gamma(kInf)), {"size"}},
        {"gamma largest float kept", Bytes(gamma(kHugeGamma)), 10, RES_OK, false, Bytes(gamma(kHugeGamma)),
         {"size"}},
        {"v2 moved, then out of range", prefix(v2High, 24), 10, RES_BAD_SETTINGS, true, padded(v2High, 24),
         {"size", "new 32"}},
        {"v2 in a full block stays", Bytes(Stored(685, 1023, 2)), 10, RES_OK, false, Bytes(Stored(685, 1023, 2)),
         {"size"}},
        {"v2 in 33 bytes", v2Long, 10, RES_BAD_SETTINGS, false, v2Long, {"size"}},
    };
    for (bool dirty : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dirty ? ", host block not cleared" : ""));
            FakeHost host;
            host.dirtyNewBlocks = dirty;
            ClipInfo info;
            char* old = host.Block(c.stored.data(), c.stored.size());
            info.SetPrefs(old);
            EXPECT_EQ(PrepareClipSettings(info.bytes.data(), host.StdParams(), true, c.depth), c.result);
            EXPECT_EQ(host.calls, c.calls);
            char* now = info.Prefs();
            EXPECT_EQ(now != old, c.moved);
            ASSERT_TRUE(host.Owns(now));
            EXPECT_EQ(Bytes(now, static_cast<std::size_t>(host.SizeOf(now))), c.after);
            if (c.moved) {
                EXPECT_EQ(Bytes(old, c.stored.size()), c.stored) << "the old block is left alone";
            }
        }
    }
}

TEST(ClipSettings, HostWithoutBlocks) {
    const ImporterDPXPrefsRec v2 = Stored(685, 0, 2);
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "no NewPtr" : "NewPtr refuses");
        {
            FakeHost host;
            if (removed) host.RemoveNewPtr();
            else host.refuseNewPtr = true;
            ClipInfo info;
            EXPECT_EQ(PrepareClipSettings(info.bytes.data(), host.StdParams(), true, 10), RES_OTHER_ERROR);
            EXPECT_EQ(info.Prefs(), nullptr);
        }
        {
            FakeHost host;
            if (removed) host.RemoveNewPtr();
            else host.refuseNewPtr = true;
            ClipInfo info;
            char* old = host.Block(&v2, 24);
            info.SetPrefs(old);
            EXPECT_EQ(PrepareClipSettings(info.bytes.data(), host.StdParams(), true, 10), RES_OTHER_ERROR);
            EXPECT_EQ(info.Prefs(), old);
            EXPECT_EQ(Bytes(old, 24), Bytes(&v2, 24));
        }
    }
    FakeHost host;
    host.RemoveGetPtrSize();
    ClipInfo info;
    const ImporterDPXPrefsRec v3 = Stored(685, 1023);
    char* old = host.Block(&v3, 32);
    info.SetPrefs(old);
    EXPECT_EQ(PrepareClipSettings(info.bytes.data(), host.StdParams(), true, 10), RES_OTHER_ERROR);
    EXPECT_EQ(info.Prefs(), old);
}

} // namespace
