// The process's table cache: tables equal to the reference builders' for
// every record, depth and layout asked for at once from many threads, one
// build per table kept, and a bound that drops the oldest.
#include "ReferenceKernels.h"
#include "decode/FrameTable.h"
#include "orvcore/threads/AsyncExecutor.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "protocol/PixelFormats.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Case {
    ImporterDPXPrefsRec prefs;
    int32_t bitDepth;
    uint32_t layout;
};

ImporterDPXPrefsRec Record(int32_t bitDepth, int preset) {
    ImporterDPXPrefsRec r = MakeDefaultPrefs(bitDepth);
    ApplyPreset(r, preset);
    return r;
}

// Two records on two depths into both table layouts.
std::vector<Case> Cases() {
    std::vector<Case> out;
    for (const int32_t depth : {10, 16})
        for (const int preset : {0, 3})
            for (const uint32_t layout : {PIXFMT_BGRA8U, PIXFMT_BGRA32F})
                out.push_back({Record(depth, preset), depth, layout});
    return out;
}

void ExpectReference(const FrameTable& t, const Case& c) {
    const uint32_t n = c.bitDepth == 16 ? 65536 : 1024;
    const ImporterDPXPrefsRec& r = c.prefs;
    if (c.layout == PIXFMT_BGRA32F) {
        std::vector<float> want(n);
        reference::BuildFloatTransferTable(want.data(), n, r.inputBlackPoint, r.convertedBlackPoint,
                                           r.inputWhitePoint, r.convertedWhitePoint, r.maxCodeValue, r.gamma,
                                           r.highlightRolloff, r.logConversion != 0);
        ASSERT_EQ(t.floats, want);
        EXPECT_TRUE(t.bytes.empty());
        return;
    }
    std::vector<uint8_t> want(n);
    reference::BuildByteTransferTable(want.data(), n, r.inputBlackPoint, r.convertedBlackPoint * 255.0f,
                                      r.inputWhitePoint, r.convertedWhitePoint * 255.0f, r.maxCodeValue, r.gamma,
                                      r.highlightRolloff, r.logConversion != 0);
    ASSERT_EQ(t.bytes, want);
    ASSERT_EQ(t.lanes != nullptr, c.bitDepth == 10);
    if (t.lanes) {
        ByteLanes10 lanes;
        PrepareByteLanes(want.data(), lanes);
        for (int i = 0; i < 1024; ++i) {
            EXPECT_EQ(t.lanes->blue[i], lanes.blue[i]);
            EXPECT_EQ(t.lanes->green[i], lanes.green[i]);
            EXPECT_EQ(t.lanes->redAlpha[i], lanes.redAlpha[i]);
        }
    }
}

TEST(FrameTableCache, ConcurrentRequestsGetTheirOwnTablesBuiltOnce) {
    const auto cases = Cases();
    ASSERT_EQ(cases.size(), 8u);
    auto executor = orvcore::threads::CreateCPUBoundExecutor();
    FrameTableCache cache;
    // Four records at a time, so all of them stay within the bound.
    for (std::size_t half = 0; half < cases.size(); half += FrameTableCache::kTables) {
        std::vector<std::shared_ptr<const FrameTable>> got(8 * FrameTableCache::kTables);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < got.size(); ++t)
            threads.emplace_back([&, t] {
                const Case& c = cases[half + t % FrameTableCache::kTables];
                got[t] = cache.Get(c.prefs, c.bitDepth, c.layout, *executor);
            });
        for (auto& th : threads) th.join();
        for (std::size_t t = 0; t < got.size(); ++t) {
            SCOPED_TRACE(half + t % FrameTableCache::kTables);
            ASSERT_TRUE(got[t]);
            // Every request for one table got the one build of it.
            EXPECT_EQ(got[t], got[t % FrameTableCache::kTables]);
            ExpectReference(*got[t], cases[half + t % FrameTableCache::kTables]);
        }
        EXPECT_EQ(cache.Size(), FrameTableCache::kTables);
    }
}

TEST(FrameTableCache, KeepsAFewAndDropsTheOldest) {
    const auto cases = Cases();
    auto executor = orvcore::threads::CreateCPUBoundExecutor();
    FrameTableCache cache;
    const Case& first = cases[0];
    const auto kept = cache.Get(first.prefs, first.bitDepth, first.layout, *executor);
    EXPECT_EQ(cache.Get(first.prefs, first.bitDepth, first.layout, *executor), kept);
    // Another record with the same conversion but a different unit is the same table.
    ImporterDPXPrefsRec otherUnits = first.prefs;
    otherUnits.units ^= 1;
    EXPECT_EQ(cache.Get(otherUnits, first.bitDepth, first.layout, *executor), kept);
    for (std::size_t i = 1; i <= FrameTableCache::kTables; ++i)
        cache.Get(cases[i].prefs, cases[i].bitDepth, cases[i].layout, *executor);
    EXPECT_EQ(cache.Size(), FrameTableCache::kTables);
    // Dropped from the cache, still whole for the request that holds it.
    const auto rebuilt = cache.Get(first.prefs, first.bitDepth, first.layout, *executor);
    EXPECT_NE(rebuilt, kept);
    ExpectReference(*kept, first);
    ExpectReference(*rebuilt, first);
}

} // namespace
