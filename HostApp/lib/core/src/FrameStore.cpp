#include "hostlib/FrameStore.h"

#include "hostlib/FrameLayouts.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hostlib {
namespace {

constexpr std::size_t kRowAlign = 64;

struct State {
    std::mutex mutex;
    std::multimap<std::size_t, std::shared_ptr<char>> pool;
    std::size_t pooledBytes = 0;  // pooled and being faulted in
    std::size_t live = 0;
    std::optional<uint8_t> poison;
    std::function<int32_t(const FrameArgs&)> hook;
    std::optional<FrameGeometry> geometry;
    // Block sizes waiting to be faulted in, and how many of each size are
    // waiting or in work.
    std::deque<std::size_t> toPrepare;
    std::map<std::size_t, int> preparing;
    std::condition_variable_any changed;
    std::jthread preparer;  // last: stopped and joined before the rest goes
};

State& S() {
    static State s;
    return s;
}

std::shared_ptr<char> AllocateBlock(std::size_t bytes) {
    void* p = std::aligned_alloc(kRowAlign, (bytes + kRowAlign - 1) / kRowAlign * kRowAlign);
    if (!p) return nullptr;
    return std::shared_ptr<char>(static_cast<char*>(p), [](char* q) { std::free(q); });
}

// A fresh block with every page written once, so the kernel has mapped them
// all before the importer's first write.
std::shared_ptr<char> FaultedBlock(std::size_t bytes) {
    std::shared_ptr<char> block = AllocateBlock(bytes);
    if (!block) return nullptr;
    static const auto page = static_cast<std::size_t>(std::max(4096L, ::sysconf(_SC_PAGESIZE)));
    for (std::size_t i = 0; i < bytes; i += page) block.get()[i] = 0;
    return block;
}

// The preparing thread: faults in the queued blocks one at a time and pools
// them.
void PrepareBlocks(std::stop_token stop) {
    State& s = S();
    std::unique_lock lock(s.mutex);
    while (s.changed.wait(lock, stop, [&] { return !s.toPrepare.empty(); })) {
        const std::size_t bytes = s.toPrepare.front();
        s.toPrepare.pop_front();
        lock.unlock();
        std::shared_ptr<char> block = FaultedBlock(bytes);
        lock.lock();
        if (block) s.pool.emplace(bytes, std::move(block));
        else s.pooledBytes -= bytes;
        if (--s.preparing[bytes] == 0) s.preparing.erase(bytes);
        s.changed.notify_all();
    }
}

std::size_t ReadyOrComing(const State& s, std::size_t bytes) {
    const auto it = s.preparing.find(bytes);
    return s.pool.count(bytes) + (it == s.preparing.end() ? 0 : static_cast<std::size_t>(it->second));
}

// Queues blocks of `bytes` until `wanted` are pooled or on their way, within
// the pool's limit. Called with the mutex held.
void QueuePrepared(State& s, std::size_t bytes, std::size_t wanted) {
    for (std::size_t have = ReadyOrComing(s, bytes); have < wanted; ++have) {
        if (s.pooledBytes + bytes > kFrameStorePoolBytes) return;
        if (!s.preparer.joinable()) s.preparer = std::jthread(PrepareBlocks);
        s.pooledBytes += bytes;
        ++s.preparing[bytes];
        s.toPrepare.push_back(bytes);
        s.changed.notify_all();
    }
}

// The padded row of a frame, or 0 when the frame cannot be made.
std::size_t PaddedRowBytes(const FrameArgs& args) {
    const LayoutInfo* info = FindLayout(args.layout);
    if (!info || args.width <= 0 || args.height <= 0) return 0;
    // Always padded, even when the tight row is already a multiple of 64, so
    // a plug-in that assumes tight rows shows.
    const std::size_t tight = static_cast<std::size_t>(args.width) * static_cast<std::size_t>(info->bytesPerPixel);
    const std::size_t rowBytes = (tight + kRowAlign) / kRowAlign * kRowAlign;
    return rowBytes > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ? 0 : rowBytes;
}

// A block that starts on a 64-byte boundary and holds exactly `bytes`
// (posix_memalign, unlike aligned_alloc, takes any size), so its end is the
// frame's last byte.
std::shared_ptr<char> AllocateExactly(std::size_t bytes) {
    void* p = nullptr;
    if (::posix_memalign(&p, kRowAlign, bytes) != 0) return nullptr;
    return std::shared_ptr<char>(static_cast<char*>(p), [](char* q) { std::free(q); });
}

} // namespace

FrameStore& FrameStore::Get() {
    static FrameStore store;
    return store;
}

int32_t FrameStore::Create(const FrameArgs& args, Frame*& out) {
    State& s = S();
    std::function<int32_t(const FrameArgs&)> hook;
    std::optional<uint8_t> poison;
    std::optional<FrameGeometry> geometry;
    {
        std::lock_guard lock(s.mutex);
        hook = s.hook;
        poison = s.poison;
        geometry = s.geometry;
    }
    if (hook) {
        if (int32_t r = hook(args); r != 0) return r;
    }
    const LayoutInfo* info = FindLayout(args.layout);
    if (!info || args.width <= 0 || args.height <= 0) return -1;
    const std::size_t tight = static_cast<std::size_t>(args.width) * static_cast<std::size_t>(info->bytesPerPixel);
    if (geometry) return CreateWithGeometry(args, tight, *geometry, poison, out);
    const std::size_t rowBytes = PaddedRowBytes(args);
    if (rowBytes == 0) return -1;
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(args.height);

    std::shared_ptr<char> block;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.pool.find(bytes); it != s.pool.end()) {
            block = std::move(it->second);
            s.pooledBytes -= bytes;
            s.pool.erase(it);
        }
        // The next frame of this size finds its pages ready.
        QueuePrepared(s, bytes, 1);
    }
    if (!block) block = AllocateBlock(bytes);
    if (!block) return -1;
    if (poison) std::memset(block.get(), *poison, bytes);

    char* pixels = block.get();
    out = Handed(args, rowBytes, pixels, bytes, std::move(block));
    return 0;
}

Frame* FrameStore::Handed(const FrameArgs& args, std::size_t rowBytes, char* pixels, std::size_t bytes,
                          std::shared_ptr<char> storage) {
    auto frame = std::make_unique<Frame>();
    frame->args = args;
    frame->rowBytes = static_cast<int32_t>(rowBytes);
    frame->pixels = pixels;
    frame->bytes = bytes;
    frame->storage = std::move(storage);
    std::lock_guard lock(S().mutex);
    ++S().live;
    return frame.release();
}

int32_t FrameStore::CreateWithGeometry(const FrameArgs& args, std::size_t tight, const FrameGeometry& g,
                                       std::optional<uint8_t> poison, Frame*& out) {
    if (g.rowPadding < 0 || g.misalignment < 0 || g.misalignment >= static_cast<int32_t>(kRowAlign)) return -1;
    const std::size_t rowBytes = tight + static_cast<std::size_t>(g.rowPadding);
    if (rowBytes > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return -1;
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(args.height - 1) + tight;
    const auto offset = static_cast<std::size_t>(g.misalignment);
    std::shared_ptr<char> block = AllocateExactly(offset + bytes);
    if (!block) return -1;
    if (poison) std::memset(block.get(), *poison, offset + bytes);
    char* pixels = block.get() + offset;
    out = Handed(args, rowBytes, pixels, bytes, std::move(block));
    out->recycled = false;
    return 0;
}

int32_t FrameStore::Dispose(Frame* frame) {
    if (!frame) return -1;
    std::unique_ptr<Frame> owned(frame);
    State& s = S();
    std::lock_guard lock(s.mutex);
    --s.live;
    if (owned->recycled && s.pooledBytes + owned->bytes <= kFrameStorePoolBytes && owned->storage.use_count() == 1) {
        s.pooledBytes += owned->bytes;
        s.pool.emplace(owned->bytes, std::move(owned->storage));
    }
    return 0;
}

int32_t FrameStore::Prepare(const FrameArgs& args, int count) {
    const std::size_t rowBytes = PaddedRowBytes(args);
    if (rowBytes == 0 || count < 0) return -1;
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.geometry) QueuePrepared(s, rowBytes * static_cast<std::size_t>(args.height), static_cast<std::size_t>(count));
    return 0;
}

void FrameStore::FinishPreparing() const {
    State& s = S();
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return s.preparing.empty(); });
}

std::size_t FrameStore::PooledBlocks(const FrameArgs& args) const {
    const std::size_t rowBytes = PaddedRowBytes(args);
    std::lock_guard lock(S().mutex);
    return rowBytes == 0 ? 0 : S().pool.count(rowBytes * static_cast<std::size_t>(args.height));
}

void FrameStore::SetPoison(std::optional<uint8_t> value) {
    std::lock_guard lock(S().mutex);
    S().poison = value;
}

void FrameStore::SetCreateHook(std::function<int32_t(const FrameArgs&)> hook) {
    std::lock_guard lock(S().mutex);
    S().hook = std::move(hook);
}

void FrameStore::SetGeometry(std::optional<FrameGeometry> geometry) {
    std::lock_guard lock(S().mutex);
    S().geometry = geometry;
}

std::size_t FrameStore::LiveFrames() const {
    std::lock_guard lock(S().mutex);
    return S().live;
}

} // namespace hostlib
