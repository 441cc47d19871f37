#pragma once
#include "hostlib/Sequence.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A file argument of importhost: one file, or a sequence name with the
// frames it stands for (--frames, or what is on disk).
struct ShotInput {
    std::optional<hostlib::SequencePattern> pattern;  // empty: a single file
    std::vector<hostlib::SequenceFrame> frames;       // a single file is one frame
    std::string error;                                // a malformed name or range

    bool IsSequence() const { return pattern.has_value(); }
    // Index of the first frame that exists, or frames.size().
    std::size_t FirstExisting() const;
    // Where frame i finds its settings: its own sidecar when it has one, else
    // the first frame's, which holds the record of the whole shot.
    std::string SettingsPathOf(std::size_t i) const;
    // Whether frame i's settings are its own to write back: only a frame that
    // reads its own sidecar (the first frame, or one with a record of its own).
    bool StoresSettings(std::size_t i) const;
};

ShotInput ResolveShotInput(const std::string& argument, const std::string& framesOption);

// Runs job(i) for i in 0..count-1 on threads plain host threads; once stop is
// set no further job starts.
void RunParallel(std::size_t count, int threads, const std::function<void(std::size_t)>& job,
                 const std::atomic<bool>* stop = nullptr);

// The machine's cores, at least 1.
int DefaultThreads();
