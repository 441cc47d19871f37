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
    // A shot's files present, lowest first; a single file is one frame (and
    // may not exist).
    std::vector<hostlib::SequenceFrame> frames;
    // A shot's numbers: those without a file are its missing runs.
    hostlib::SequenceSpan span;
    std::optional<hostlib::FrameRange> range;         // the frames asked for, by --frames or in the name
    std::string error;                                // a malformed name or range
    // A shot's settings file: beside its lowest-numbered frame on disk,
    // whatever --frames selects; both empty when no frame is on disk.
    std::string shotSettingsFrame;
    std::string shotSettingsPath;

    bool IsSequence() const { return pattern.has_value(); }
    // The file name of a shot's frame number, present or not.
    std::string NameOf(int64_t number) const { return pattern ? pattern->NameOf(number) : std::string(); }
    // Index of the first frame that exists, or frames.size().
    std::size_t FirstExisting() const;
    // Where frame i finds its settings: its own file when it has one, else
    // the shot's.
    std::string SettingsPathOf(std::size_t i) const;
    // A frame of a shot that has a settings file of its own beside it, other
    // than the shot's: honoured, and always pointed out.
    bool HasOwnSettings(std::size_t i) const { return i < ownSettings_.size() && ownSettings_[i]; }

private:
    friend ShotInput ResolveShotInput(const std::string& argument, const std::string& framesOption);
    std::vector<bool> ownSettings_;  // looked up once, so every command sees one answer per frame
};

// A name that exists as a file is that file, even with % or # in it.
ShotInput ResolveShotInput(const std::string& argument, const std::string& framesOption);

// An output name with frames in it (out.1-10#.png) names the frames the
// input asks for: empty when it does, else why not.
std::string CheckOutputRange(const ShotInput& in, const hostlib::SequencePattern& out);

// Runs job(i) for i in 0..count-1 on threads plain host threads; once stop is
// set no further job starts.
void RunParallel(std::size_t count, int threads, const std::function<void(std::size_t)>& job,
                 const std::atomic<bool>* stop = nullptr);

// The machine's cores, at least 1.
int DefaultThreads();
