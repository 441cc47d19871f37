#pragma once
#include <cstddef>
#include <cstdint>

// The bytes one frame in work may hold at its largest: the host frame in its
// widest layout (float BGRA) and the encoder's copy of it, or the raw stream's.
std::size_t BytesPerFrameInWork(int32_t width, int32_t height);

// The memory a run's frames in work may take: a quarter of the machine's,
// so the page cache keeps the shot and other programs keep theirs.
std::size_t RunMemoryBudget();

// Frames to convert at once: one a thread, so each core encodes a frame of
// its own, and no more than fit in the budget, yet always one.
int FramesInFlight(int threads, std::size_t bytesPerFrame, std::size_t budgetBytes);
