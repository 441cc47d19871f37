#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace hostlib {

// What the frame store keeps of the frames disposed, for the next request.
inline constexpr std::size_t kFrameStorePoolBytes = std::size_t{1} << 30;

// The arguments of one CreateFrame call, as the plug-in passed them.
struct FrameArgs {
    int32_t access = 0;
    uint32_t layout = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool useFields = false;
    int32_t fieldNumber = 0;
    int32_t parNumerator = 0;
    int32_t parDenominator = 0;
};

// A host frame: height rows of rowBytes bytes; rows are padded past
// width x bytes per pixel to a multiple of 64 bytes (unless a test sets a
// FrameGeometry).
struct Frame {
    FrameArgs args;
    int32_t rowBytes = 0;
    char* pixels = nullptr;
    std::size_t bytes = 0;
    std::shared_ptr<char> storage;
    bool recycled = true;  // its memory goes back to the pool when it is disposed
};

// Frames laid out as other hosts lay them out, for tests: rows padded by
// exactly rowPadding bytes, the first pixel misalignment bytes past a
// 64-byte boundary, and the memory ending at the last pixel's last byte
// (the last row has no padding), so a write past the frame is out of bounds.
struct FrameGeometry {
    int32_t rowPadding = 0;
    int32_t misalignment = 0;
};

// Makes and keeps the frames the creator suite hands out. Frame memory goes
// back to a small pool when a frame is disposed and is reused by the next
// frame of the same size, so converting many frames does not pay fresh page
// faults each time. Memory still held elsewhere (a copy of a frame's
// storage) never goes back to the pool. Whenever a frame takes the last
// pooled block of its size, a background thread faults in one spare of that
// size, so the next frame's pages are ready before the importer writes them;
// the pool thus holds at most one block a size beyond the frames in flight.
class FrameStore {
public:
    static FrameStore& Get();

    // Creator and frame suite entries.
    int32_t Create(const FrameArgs& args, Frame*& out);
    int32_t Dispose(Frame* frame);

    // A host that knows the frames it will ask for: have `count` blocks of
    // such frames faulted in off the request's path (returns at once; -1 for
    // arguments Create would refuse). Nothing is prepared under a set
    // geometry.
    int32_t Prepare(const FrameArgs& args, int count);

    // Settings for tests: fill every new frame with this byte; fail creation
    // with a code (0 = create); watch every creation.
    void SetPoison(std::optional<uint8_t> value);
    void SetCreateHook(std::function<int32_t(const FrameArgs&)> hook);
    // nullopt: the usual padded, aligned rows. Frames of a set geometry are
    // never pooled.
    void SetGeometry(std::optional<FrameGeometry> geometry);
    std::size_t LiveFrames() const;
    // Waits until no block is being faulted in; the pooled blocks a frame of
    // these arguments would take.
    void FinishPreparing() const;
    std::size_t PooledBlocks(const FrameArgs& args) const;

private:
    FrameStore() = default;
    static Frame* Handed(const FrameArgs& args, std::size_t rowBytes, char* pixels, std::size_t bytes,
                         std::shared_ptr<char> storage);
    static int32_t CreateWithGeometry(const FrameArgs& args, std::size_t tight, const FrameGeometry& geometry,
                                      std::optional<uint8_t> poison, Frame*& out);
};

// Owns a frame the plug-in handed over and disposes it.
struct FrameDeleter {
    void operator()(Frame* f) const { FrameStore::Get().Dispose(f); }
};
using FramePtr = std::unique_ptr<Frame, FrameDeleter>;

} // namespace hostlib
