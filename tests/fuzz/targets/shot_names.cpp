// Shot names and frame ranges -> the host's frame-name pattern and range
// parsers, and a shot resolved against frames made in a folder of its own.
//
// Input lines: a pattern, a frame range, then names of frames to create.
#include "hostlib/Sequence.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Ranges listed number by number in full; the resolver never does that.
constexpr int64_t kLongestListedRange = int64_t{1} << 16;
constexpr int64_t kLargestFrame = 999'999'999'999'999'999;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size() && out.size() < 6) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A folder of this process's own for the frames, removed when it ends.
class OwnFolder {
public:
    OwnFolder() : path_(fs::temp_directory_path() / ("importer-fuzz-shot-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~OwnFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& ShotFolder() {
    static const OwnFolder folder;
    return folder.Path();
}

void CheckRoundTrip(const hostlib::SequencePattern& p, int64_t n) {
    if (n < 0 || n > kLargestFrame) return;
    const auto back = p.FrameOf(p.NameOf(n));
    if (!back || *back != n) Fail("frame " + std::to_string(n) + " named " + p.NameOf(n) + " does not read back");
}

// Frames named by the pattern in the shot folder: only names that stay a
// plain file name there.
bool Creatable(const hostlib::SequencePattern& p) {
    auto plain = [](const std::string& s) {
        return s.find('/') == std::string::npos && s.find('\0') == std::string::npos && s.size() < 100;
    };
    return plain(p.prefix) && plain(p.suffix);
}

bool Selected(const std::optional<hostlib::FrameRange>& range, int64_t n) {
    return !range || (n >= range->first && n <= range->last && (n - range->first) % range->step == 0);
}

void ResolveInFolder(hostlib::SequencePattern p, const std::optional<hostlib::FrameRange>& range,
                     const std::vector<int64_t>& numbers) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ShotFolder(), ec)) fs::remove_all(e.path(), ec);
    std::set<int64_t> made;
    for (int64_t n : numbers) {
        const fs::path file = ShotFolder() / p.NameOf(n);
        std::ofstream(file).put('x');
        if (fs::is_regular_file(file, ec)) made.insert(n);
    }

    p.prefix = (ShotFolder() / p.prefix).string();
    const auto shot = hostlib::ResolveSequence(p, range);
    const auto& span = shot.span;
    std::vector<int64_t> want;
    for (int64_t n : made)
        if (Selected(range, n)) want.push_back(n);
    std::vector<int64_t> got;
    for (const auto& f : shot.frames) {
        if (!f.exists) Fail("frame " + std::to_string(f.number) + " listed without a file");
        got.push_back(f.number);
    }
    if (got != want) Fail("the shot lists other frames than the files on disk it selects");
    if (span.empty != (!range && made.empty())) Fail("the span is empty exactly without a range and files");
    if (span.empty) return;
    if (range && (span.first != range->first || span.step != range->step || span.last > range->last ||
                  span.last <= range->last - range->step))
        Fail("the span is not the range asked for");
    if (!range && (span.first != *made.begin() || span.last != *made.rbegin() || span.step != 1))
        Fail("the span does not run from the lowest to the highest frame on disk");
    if (span.Count() - span.MissingCount() != static_cast<int64_t>(got.size()))
        Fail("the missing frames and the files do not add up to the span");
    int64_t after = span.first;
    for (const auto& run : span.missing) {
        if (run.first < after || run.last < run.first || run.last > span.last ||
            (run.first - span.first) % span.step != 0 || (run.last - span.first) % span.step != 0)
            Fail("a missing run out of order or off the step");
        const auto hit = std::lower_bound(want.begin(), want.end(), run.first);
        if (hit != want.end() && *hit <= run.last) Fail("frame " + std::to_string(*hit) + " on disk reported missing");
        after = run.last + span.step;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines = Lines({reinterpret_cast<const char*>(data), size});
    std::string error;
    const auto pattern = hostlib::ParseSequencePattern(lines[0], error);
    std::optional<hostlib::FrameRange> range;
    if (lines.size() > 1 && !lines[1].empty()) {
        std::string rangeError;
        range = hostlib::ParseFrameRange(lines[1], rangeError);
        if (range && (range->first < 0 || range->last < range->first || range->step < 1))
            Fail("range " + lines[1] + " parsed to an impossible range");
        if (!range && rangeError.empty()) Fail("range " + lines[1] + " refused without a reason");
        if (range && (range->last - range->first) / range->step <= kLongestListedRange) {
            const auto frames = range->Frames();
            if (frames.empty() || frames.front() != range->first || frames.back() > range->last)
                Fail("range " + lines[1] + " lists other frames");
        }
    }
    if (!pattern) return 0;

    std::vector<int64_t> numbers;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (auto n = pattern->FrameOf(lines[i])) {
            CheckRoundTrip(*pattern, *n);
            numbers.push_back(*n);
        }
    }
    for (int64_t n : {int64_t{0}, int64_t{7}, int64_t{123456}, kLargestFrame}) CheckRoundTrip(*pattern, n);
    if (Creatable(*pattern)) ResolveInFolder(*pattern, range, numbers);
    return 0;
}
