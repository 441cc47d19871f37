#include "hostlib/FrameStore.h"

#include "hostlib/FrameLayouts.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace hostlib {
namespace {

constexpr std::size_t kRowAlign = 64;
constexpr std::size_t kPoolLimitBytes = std::size_t{1} << 30;

struct State {
    std::mutex mutex;
    std::multimap<std::size_t, std::shared_ptr<char>> pool;
    std::size_t pooledBytes = 0;
    std::size_t live = 0;
    std::optional<uint8_t> poison;
    std::function<int32_t(const FrameArgs&)> hook;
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

} // namespace

FrameStore& FrameStore::Get() {
    static FrameStore store;
    return store;
}

int32_t FrameStore::Create(const FrameArgs& args, Frame*& out) {
    State& s = S();
    std::function<int32_t(const FrameArgs&)> hook;
    std::optional<uint8_t> poison;
    {
        std::lock_guard lock(s.mutex);
        hook = s.hook;
        poison = s.poison;
    }
    if (hook) {
        if (int32_t r = hook(args); r != 0) return r;
    }
    const LayoutInfo* info = FindLayout(args.layout);
    if (!info || args.width <= 0 || args.height <= 0) return -1;
    // Always padded, even when the tight row is already a multiple of 64, so
    // a plug-in that assumes tight rows shows.
    const std::size_t tight = static_cast<std::size_t>(args.width) * static_cast<std::size_t>(info->bytesPerPixel);
    const std::size_t rowBytes = (tight + kRowAlign) / kRowAlign * kRowAlign;
    if (rowBytes > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return -1;
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(args.height);

    std::shared_ptr<char> block;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.pool.find(bytes); it != s.pool.end()) {
            block = std::move(it->second);
            s.pooledBytes -= bytes;
            s.pool.erase(it);
        }
    }
    if (!block) block = AllocateBlock(bytes);
    if (!block) return -1;
    if (poison) std::memset(block.get(), *poison, bytes);

    auto frame = std::make_unique<Frame>();
    frame->args = args;
    frame->rowBytes = static_cast<int32_t>(rowBytes);
    frame->pixels = block.get();
    frame->bytes = bytes;
    frame->storage = std::move(block);
    {
        std::lock_guard lock(s.mutex);
        ++s.live;
    }
    out = frame.release();
    return 0;
}

int32_t FrameStore::Dispose(Frame* frame) {
    if (!frame) return -1;
    std::unique_ptr<Frame> owned(frame);
    State& s = S();
    std::lock_guard lock(s.mutex);
    --s.live;
    if (s.pooledBytes + owned->bytes <= kPoolLimitBytes && owned->storage.use_count() == 1) {
        s.pooledBytes += owned->bytes;
        s.pool.emplace(owned->bytes, std::move(owned->storage));
    }
    return 0;
}

void FrameStore::SetPoison(std::optional<uint8_t> value) {
    std::lock_guard lock(S().mutex);
    S().poison = value;
}

void FrameStore::SetCreateHook(std::function<int32_t(const FrameArgs&)> hook) {
    std::lock_guard lock(S().mutex);
    S().hook = std::move(hook);
}

std::size_t FrameStore::LiveFrames() const {
    std::lock_guard lock(S().mutex);
    return S().live;
}

} // namespace hostlib
