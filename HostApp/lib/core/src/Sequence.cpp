/*
 * Parses file names with a frame placeholder, converts between frame numbers and names, and
 * compares a sequence with the files on disk. ParseSequencePattern splits a name into prefix,
 * digit width and suffix, and ScanFrames uses FrameOf on the folder's entries to map numbers to
 * paths. ResolveSequence sets that map against a requested range, or against the lowest and
 * highest numbers found, and records the frames present and the runs missing. Numbers are unsigned
 * decimals of at most 18 digits, which keeps the arithmetic within int64.
 */
#include "hostlib/Sequence.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fmt/core.h>
#include <map>

namespace hostlib {
namespace {

// An int64 reaches about 9.2 * 10^18, so 19 digits may not fit while 18 do.
constexpr int kMaxWidth = 18;  // digits an int64 frame number can have

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digit and length checks come first, so from_chars can neither stop early nor overflow and
// its result needs no test.
std::optional<int64_t> ToNumber(std::string_view s) {
    if (!AllDigits(s) || s.size() > kMaxWidth) return std::nullopt;
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

} // namespace

// Width is a minimum: with width 4, frame 12 gives "0012" and frame 12345 gives "12345". Width 0
// writes the plain number, also for an any-width pattern.
std::string SequencePattern::NameOf(int64_t frame) const {
    const std::string digits = width > 0 ? fmt::format("{:0{}d}", frame, width) : std::to_string(frame);
    return prefix + digits + suffix;
}

// Accepts, unless anyWidth is set, only the spelling NameOf would write. With width 4, "0012" and
// "12345" match, but "012" and "01234" do not.
std::optional<int64_t> SequencePattern::FrameOf(const std::string& name) const {
    // The length test comes first: it demands at least one character for the number and keeps
    // prefix and suffix from matching overlapping parts of a short name.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!anyWidth) {
        if (width > 0 && digits.size() != static_cast<std::size_t>(width)) {
            // A padded pattern also names frames that outgrow its width.
            if (digits.size() < static_cast<std::size_t>(width) || digits[0] == '0') return std::nullopt;
        }
        // An unpadded pattern takes "0" and "7" but not "07", which NameOf would never produce.
        if (width == 0 && digits.size() > 1 && digits[0] == '0') return std::nullopt;
    }
    return ToNumber(digits);
}

namespace {

constexpr int kDigitsAfterRange = 4;  // a lone '#' after a frame range

std::size_t DigitsBefore(const std::string& name, std::size_t end, std::size_t base) {
    std::size_t begin = end;
    while (begin > base && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
    return begin;
}

// "FIRST-LAST" just before the placeholder at `at`: where it starts, or at.
std::size_t RangeStart(const std::string& name, std::size_t at, std::size_t base) {
    // In "shot.1-50#.dpx" this finds the 5 of "50", sees the dash before it, then finds the 1, so
    // the range is "1-50". In "shot-50#.dpx" no digit stands before the dash, so the digits stay
    // part of the prefix.
    const std::size_t last = DigitsBefore(name, at, base);
    // Testing last against base before reading name[last - 1] keeps the look-back inside the file
    // name.
    if (last == at || last == base || name[last - 1] != '-') return at;
    const std::size_t first = DigitsBefore(name, last - 1, base);
    return first == last - 1 ? at : first;
}

// A run of '#' or '@' from `at`: its width, the range before it, prefix and suffix.
bool ParseRun(const std::string& name, std::size_t at, std::size_t base, SequencePattern& p, std::string& error) {
    const char mark = name[at];
    std::size_t end = at;
    while (end < name.size() && name[end] == mark) ++end;
    const int count = static_cast<int>(end - at);
    if (count > kMaxWidth) {
        error = fmt::format("too many {} in {}", mark, name);
        return false;
    }
    const std::size_t rangeAt = RangeStart(name, at, base);
    if (rangeAt != at) {
        // The text has the right shape by now, but it can still fail for a number that is too long
        // or an end before the start.
        p.range = ParseFrameRange(name.substr(rangeAt, at - rangeAt), error);
        if (!p.range) {
            error = fmt::format("{} in {}", error, name);
            return false;
        }
    }
    p.prefix = name.substr(0, rangeAt);
    p.suffix = name.substr(end);
    p.anyWidth = mark == '#' && count == 1 && !p.range;
    // A lone '#' gives 0 with anyWidth set, a lone '#' after a range gives 4, "##" gives 2 and a
    // lone '@' gives 1.
    p.width = p.anyWidth ? 0 : mark == '#' && count == 1 ? kDigitsAfterRange : count;
    return true;
}

bool ParsePrintf(const std::string& name, std::size_t pct, SequencePattern& p, std::string& error) {
    // %d or %0Nd (also %Nd, taken as zero-padded).
    std::size_t i = pct + 1;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    if (i >= name.size() || name[i] != 'd') {
        error = "expected %d or %0Nd in " + name;
        return false;
    }
    const std::string digits = name.substr(pct + 1, i - pct - 1);
    // More than three digits are replaced by 99, which the next check refuses, so stoi never sees
    // a number too large for int.
    const int width = digits.empty() ? 0 : std::stoi(digits.size() > 3 ? "99" : digits);
    if (width > kMaxWidth) {
        error = "frame number width over " + std::to_string(kMaxWidth) + " in " + name;
        return false;
    }
    p.prefix = name.substr(0, pct);
    p.suffix = name.substr(i + 1);
    p.width = width;
    return true;
}

} // namespace

// An empty result with an empty error means the name holds no placeholder; with an error, the
// placeholder is malformed. The caller must look at both.
std::optional<SequencePattern> ParseSequencePattern(const std::string& name, std::string& error) {
    error.clear();
    // The placeholder is looked for in the file name only, not the folders.
    const std::size_t base = name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1;
    const std::size_t hash = name.find('#', base);
    const std::size_t pct = name.find('%', base);
    SequencePattern p;
    bool parsed;
    // Whichever of '#' and '%' comes first is the placeholder; a second one is then caught in the
    // suffix.
    if (hash != std::string::npos && (pct == std::string::npos || hash < pct)) {
        parsed = ParseRun(name, hash, base, p, error);
    } else if (pct != std::string::npos) {
        parsed = ParsePrintf(name, pct, p, error);
    } else if (const std::size_t at = name.find_last_of('@'); at != std::string::npos && at >= base) {
        // '@' counts only when the file name has neither '#' nor '%', and then the last run is
        // used, so an earlier '@' stays literal text.
        std::size_t first = at;
        while (first > base && name[first - 1] == '@') --first;
        parsed = ParseRun(name, first, base, p, error);
    } else {
        return std::nullopt;
    }
    if (!parsed) return std::nullopt;
    if (p.suffix.find('#') != std::string::npos || p.suffix.find('%') != std::string::npos) {
        error = "more than one frame placeholder in " + name;
        return std::nullopt;
    }
    return p;
}

std::string SequencePattern::Spelling() const {
    // The parser finds these first: the prefix holds no '#' or '%', the suffix neither.
    if (anyWidth) return prefix + "#" + suffix;
    if (width == 0) return prefix + "%d" + suffix;
    // A single '#' would be read back as any width, so width 1 needs the printf form.
    if (width == 1) return prefix + "%01d" + suffix;
    return prefix + std::string(static_cast<std::size_t>(width), '#') + suffix;
}

// The step must be at least 1 or the loop would not end. A range of 10-20 with step 4 gives 10, 14
// and 18.
std::vector<int64_t> FrameRange::Frames() const {
    std::vector<int64_t> out;
    for (int64_t f = first; f <= last; f += step) out.push_back(f);
    return out;
}

// "10-20:5" gives first 10, last 20 and step 5, and "7" alone gives a range of one frame. A sign
// is not a digit, so negative numbers are refused.
std::optional<FrameRange> ParseFrameRange(const std::string& text, std::string& error) {
    FrameRange r;
    std::string body = text;
    if (auto colon = body.find(':'); colon != std::string::npos) {
        auto step = ToNumber(std::string_view(body).substr(colon + 1));
        // Step 0 is refused here because ResolveSequence divides by the step.
        if (!step || *step == 0) {
            error = "the step after ':' must be a whole number of at least 1";
            return std::nullopt;
        }
        r.step = *step;
        body.resize(colon);
    }
    const auto dash = body.find('-');
    auto first = ToNumber(std::string_view(body).substr(0, dash));
    auto last = dash == std::string::npos ? first : ToNumber(std::string_view(body).substr(dash + 1));
    if (!first || !last) {
        error = "expected FIRST-LAST or FIRST-LAST:STEP with whole numbers, not " + text;
        return std::nullopt;
    }
    if (*last < *first) {
        error = "the range " + text + " ends before it starts";
        return std::nullopt;
    }
    r.first = *first;
    r.last = *last;
    return r;
}

namespace {

// The frames of a pattern found on disk, by number.
struct FramesOnDisk {
    std::map<int64_t, std::string> paths;
};

FramesOnDisk ScanFrames(const SequencePattern& pattern) {
    FramesOnDisk f;
    const std::filesystem::path prefixPath(pattern.prefix);
    const std::filesystem::path dir = prefixPath.parent_path();
    SequencePattern local = pattern;  // the pattern with the folder taken off its prefix
    local.prefix = prefixPath.filename().string();
    std::error_code ec;
    // With the error code, a folder that cannot be opened yields no entries, so it looks the same
    // as one without frames.
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string file = e.path().filename().string();
        if (auto n = local.FrameOf(file)) {
            // Two files for one number (shot.1 and shot.01 under '#'): keep the first in name order.
            const std::string path = dir.empty() ? file : e.path().string();
            auto [it, inserted] = f.paths.emplace(*n, path);
            if (!inserted && path < it->second) it->second = path;
        }
    }
    return f;
}

} // namespace

ResolvedSequence ResolveSequence(const SequencePattern& pattern, const std::optional<FrameRange>& range) {
    const FramesOnDisk onDisk = ScanFrames(pattern);
    ResolvedSequence r;
    SequenceSpan& span = r.span;
    if (range) {
        span.first = range->first;
        span.step = range->step;
        // Pulls the end back to a frame the step really reaches: 1-10 with step 4 ends at 9, as 9
        // % 4 is 1. The counts and the last missing run rely on this.
        span.last = range->last - (range->last - range->first) % range->step;
    } else if (!onDisk.paths.empty()) {
        span.first = onDisk.paths.begin()->first;
        span.last = onDisk.paths.rbegin()->first;
    } else {
        return r;
    }
    span.empty = false;
    // Walks the files, never the numbers: numbers are bounded by 10^18, files by the folder.
    int64_t next = span.first;  // the lowest number of the span not yet accounted for
    for (auto it = onDisk.paths.lower_bound(span.first); it != onDisk.paths.end() && it->first <= span.last; ++it) {
        // Files between the steps are neither frames nor gaps.
        if ((it->first - span.first) % span.step != 0) continue;
        // With step 2 from frame 1 and files 1 and 7, next is 3 when 7 is reached, so the missing
        // run is 3 to 5.
        if (it->first > next) span.missing.push_back({next, it->first - span.step});
        r.frames.push_back({it->first, it->second, true});
        next = it->first + span.step;
    }
    // Covers the frames after the last file, or the whole span when no file matched.
    if (next <= span.last) span.missing.push_back({next, span.last});
    return r;
}

int64_t SequenceSpan::Count() const { return empty ? 0 : (last - first) / step + 1; }

int64_t SequenceSpan::MissingCount() const {
    int64_t n = 0;
    for (const FrameRun& run : missing) n += (run.last - run.first) / step + 1;
    return n;
}

// Runs read like "3-4, 6-10", and with step 2 like "3-5:2", the same form ParseFrameRange takes
// for a single range.
std::string SequenceSpan::MissingText() const {
    std::string text;
    for (const FrameRun& run : missing) {
        if (!text.empty()) text += ", ";
        text += std::to_string(run.first);
        if (run.last != run.first) {
            text += "-" + std::to_string(run.last);
            if (step != 1) text += ":" + std::to_string(step);
        }
    }
    return text;
}

std::optional<SequenceFrame> LowestFrameOnDisk(const SequencePattern& pattern) {
    const FramesOnDisk onDisk = ScanFrames(pattern);
    if (onDisk.paths.empty()) return std::nullopt;
    return SequenceFrame{onDisk.paths.begin()->first, onDisk.paths.begin()->second, true};
}

} // namespace hostlib
