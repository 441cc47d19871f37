// The host's frame store: memory reused across requests but never while held
// elsewhere, blocks faulted in ahead of the frames that take them, and no
// more of them kept than the frames in flight and one spare.
#include "hostlib/FrameLayouts.h"
#include "hostlib/FrameStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using hostlib::FrameArgs;
using hostlib::FramePtr;
using hostlib::FrameStore;

// Each test its own frame size, so blocks other tests pooled do not count.
FrameArgs Args(int width, int height) {
    FrameArgs a;
    a.layout = static_cast<uint32_t>(hostlib::Layout::BGRA8U);
    a.width = width;
    a.height = height;
    return a;
}

FramePtr Make(const FrameArgs& args) {
    hostlib::Frame* f = nullptr;
    EXPECT_EQ(FrameStore::Get().Create(args, f), 0);
    return FramePtr(f);
}

std::size_t Pooled(const FrameArgs& args) {
    FrameStore::Get().FinishPreparing();
    return FrameStore::Get().PooledBlocks(args);
}

TEST(FrameStore, ReusesDisposedMemoryButNeverMemoryHeldElsewhere) {
    const FrameArgs args = Args(331, 7);
    FramePtr a = Make(args);
    EXPECT_EQ(Pooled(args), 1u) << "a spare faulted in for the next frame";
    a.reset();
    EXPECT_EQ(Pooled(args), 2u) << "a disposed frame's memory is pooled";
    FramePtr b = Make(args);
    EXPECT_EQ(Pooled(args), 1u) << "a pooled block is taken, and one still waits: no new spare";

    // A holder of b's memory (as an array viewing it would be) outlives b.
    std::shared_ptr<char> kept = b->storage;
    const std::size_t bytes = b->bytes;
    std::memset(kept.get(), 0x5A, bytes);
    b.reset();
    EXPECT_EQ(Pooled(args), 1u) << "memory still held is not pooled";
    FramePtr c = Make(args);
    EXPECT_NE(c->pixels, kept.get());
    std::memset(c->pixels, 0xA5, c->bytes);
    EXPECT_TRUE(std::all_of(kept.get(), kept.get() + bytes, [](char v) { return v == 0x5A; }));
}

TEST(FrameStore, PreparesBlocksAheadAndKeepsNoMoreThanInFlightAndASpare) {
    const FrameArgs args = Args(257, 9);
    FrameStore& store = FrameStore::Get();
    EXPECT_EQ(store.Prepare(Args(0, 9), 1), -1);
    EXPECT_EQ(store.Prepare(args, -1), -1);
    ASSERT_EQ(store.Prepare(args, 2), 0);
    ASSERT_EQ(store.Prepare(args, 2), 0);
    EXPECT_EQ(Pooled(args), 2u) << "prepared up to the count asked, not once per call";

    // Prepared blocks are poisoned as fresh ones are.
    store.SetPoison(uint8_t{0xCD});
    std::vector<FramePtr> inFlight;
    inFlight.push_back(Make(args));
    store.SetPoison(std::nullopt);
    const hostlib::Frame& f = *inFlight.back();
    EXPECT_TRUE(std::all_of(f.pixels, f.pixels + f.bytes, [](char v) { return static_cast<uint8_t>(v) == 0xCD; }));
    EXPECT_EQ(Pooled(args), 1u);

    // Two frames in flight, one given back and one taken at a time.
    inFlight.push_back(Make(args));
    EXPECT_EQ(Pooled(args), 1u) << "the last pooled block taken: a spare prepared";
    for (int k = 0; k < 6; ++k) {
        inFlight.erase(inFlight.begin());
        inFlight.push_back(Make(args));
        EXPECT_LE(Pooled(args), 1u) << "request " << k;
    }
    inFlight.clear();
    EXPECT_EQ(Pooled(args), 3u) << "the frames in flight and one spare";
}

TEST(FrameStore, FramesOfASetGeometryAreNeitherPooledNorPrepared) {
    const FrameArgs args = Args(199, 5);
    FrameStore& store = FrameStore::Get();
    store.SetGeometry(hostlib::FrameGeometry{3, 5});
    EXPECT_EQ(store.Prepare(args, 2), 0);
    FramePtr f = Make(args);
    EXPECT_FALSE(f->recycled);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f->pixels) % 64, 5u);
    f.reset();
    store.SetGeometry(std::nullopt);
    EXPECT_EQ(Pooled(args), 0u);
}

} // namespace
