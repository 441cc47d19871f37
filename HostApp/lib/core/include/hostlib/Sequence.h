#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostlib {

// "FIRST-LAST" or "FIRST-LAST:STEP" (or one frame "N"); frames not negative.
struct FrameRange {
    int64_t first = 0;
    int64_t last = 0;
    int64_t step = 1;
    // Every number of the range: for short ranges only (a range may name
    // 10^18 frames; the resolver never lists them).
    std::vector<int64_t> Frames() const;
};
std::optional<FrameRange> ParseFrameRange(const std::string& text, std::string& error);

// A numbered-frame name: shot.%06d.dpx, shot.######.dpx or shot.@@@@@@.dpx
// (six digits), shot.#.dpx (any width), or with the frames in the name,
// shot.1-10#.dpx (a lone # after a range is four digits). The one parser of
// frame names in importhost.
struct SequencePattern {
    std::string prefix;
    std::string suffix;
    int width = 0;          // digits, zero-padded; 0 with anyWidth false: unpadded (%d)
    bool anyWidth = false;  // a single '#': whatever width the files on disk have
    std::optional<FrameRange> range;  // the frames the name gives, as --frames would

    // The name of a frame: padded to width, or unpadded for %d and '#'.
    std::string NameOf(int64_t frame) const;
    // The frame number a name stands for, if it matches the pattern.
    std::optional<int64_t> FrameOf(const std::string& name) const;
    // The name without its range, for the same files (shot.####.dpx).
    std::string Spelling() const;
};

// nullopt for a name without a frame placeholder (a single file), and for a
// malformed one, with error set. '@' is a placeholder only in a name without
// '#' or '%', where its last run is.
std::optional<SequencePattern> ParseSequencePattern(const std::string& name, std::string& error);

// One frame of a shot and the file that holds it.
struct SequenceFrame {
    int64_t number = 0;
    std::string path;
    bool exists = false;
};

// Numbers first, first + step, ..., last of a shot's span.
struct FrameRun {
    int64_t first = 0;
    int64_t last = 0;
};

// The numbers a shot stands for: a range, or the lowest to the highest frame
// on disk. Numbers without a file are kept as runs, so frames far apart cost
// no more than frames side by side.
struct SequenceSpan {
    bool empty = true;  // no range asked and no frame on disk
    int64_t first = 0;
    int64_t last = 0;  // on the step
    int64_t step = 1;
    std::vector<FrameRun> missing;  // lowest first

    int64_t Count() const;         // numbers in the span
    int64_t MissingCount() const;  // of them without a file
    // "5, 7-9", with ":STEP" on runs of a stepped span.
    std::string MissingText() const;
};

// A shot: the files present within the span, lowest first, and the span.
struct ResolvedSequence {
    std::vector<SequenceFrame> frames;
    SequenceSpan span;
};

// The frames of a pattern: the files present that range selects, or, without
// one, every file on disk. A '#' pattern takes the names the files on disk have.
ResolvedSequence ResolveSequence(const SequencePattern& pattern, const std::optional<FrameRange>& range);

// The lowest-numbered frame of the pattern present on disk, whatever range
// is asked for: the frame the whole shot's settings are kept beside.
std::optional<SequenceFrame> LowestFrameOnDisk(const SequencePattern& pattern);

} // namespace hostlib
