#include "ClipDrive.h"

#include "FuzzHost.h"
#include "HeaderGeometry.h"

#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/FrameStore.h"
#include "hostlib/HostServices.h"
#include "hostlib/OfferedLayouts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <set>

namespace fuzzhost {
namespace {

// Every answer the entry point documents.
const std::set<int32_t> kResultCodes = {0, 3, 4, 5, 9, 22, 29, 30, 31, 35, 37, 99, 100, 101, 300, 301, 400};

// Two fills of every new host frame: a pixel that reads back differently
// under them was never written.
constexpr uint8_t kPoisonA = 0xCD;
constexpr uint8_t kPoisonB = 0x32;

// A plug-in that never answers "no more" must not hold the host in a loop.
constexpr int32_t kMostLayouts = 16;
constexpr std::size_t kRowAlign = 64;

struct Checker {
    DriveReport& report;
    void Code(const char* call, int32_t result) {
        if (!kResultCodes.count(result)) Fault(fmt::format("{} answered {}, no result code", call, result));
    }
    template <class... A>
    void Fault(fmt::format_string<A...> f, A&&... a) {
        report.faults.push_back(fmt::format(f, std::forward<A>(a)...));
    }
    void Fault(std::string text) { report.faults.push_back(std::move(text)); }
};

// What the host's creator would allocate, or nullopt past any size.
std::optional<std::size_t> FrameBytes(const hostlib::FrameArgs& a) {
    const auto* info = hostlib::FindLayout(a.layout);
    if (!info || a.width <= 0 || a.height <= 0) return 0;
    const std::size_t tight = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(info->bytesPerPixel);
    const std::size_t row = (tight + kRowAlign) / kRowAlign * kRowAlign;
    if (row > SIZE_MAX / static_cast<std::size_t>(a.height)) return std::nullopt;
    return row * static_cast<std::size_t>(a.height);
}

// Watches the creator for one frame request: counts its calls and refuses a
// frame larger than the file justifies (the request then fails, as on a host
// out of memory), so a bad request costs no memory.
struct CreatorWatch {
    std::size_t limit;
    std::size_t calls = 0;
    std::optional<std::size_t> refused;

    explicit CreatorWatch(std::size_t limitBytes) : limit(limitBytes) {
        hostlib::FrameStore::Get().SetCreateHook([this](const hostlib::FrameArgs& a) -> int32_t {
            ++calls;
            const auto bytes = FrameBytes(a);
            if (bytes && *bytes <= limit) return 0;
            refused = bytes.value_or(SIZE_MAX);
            return -1;
        });
    }
    ~CreatorWatch() { hostlib::FrameStore::Get().SetCreateHook({}); }
    void Reset() {
        calls = 0;
        refused.reset();
    }
};

std::string LayoutLabel(uint32_t layout, bool withRecord) {
    return fmt::format("frame {} {}", hostlib::LayoutName(layout), withRecord ? "with the record" : "without a record");
}

// The pixel bytes of a frame, row by row without the padding; the padding
// must still hold the poison.
std::vector<uint8_t> PixelBytes(const hostlib::Frame& f, uint8_t poison, const std::string& label, Checker& check) {
    const auto* info = hostlib::FindLayout(f.args.layout);
    const std::size_t tight = static_cast<std::size_t>(f.args.width) * static_cast<std::size_t>(info->bytesPerPixel);
    std::vector<uint8_t> out;
    out.reserve(tight * static_cast<std::size_t>(f.args.height));
    for (int32_t y = 0; y < f.args.height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(f.pixels) + static_cast<std::size_t>(y) * f.rowBytes;
        out.insert(out.end(), row, row + tight);
        const auto* pad = row + tight;
        // A frame whose memory ends at its last pixel has no padding after the last row.
        const auto* end = std::min(row + f.rowBytes, reinterpret_cast<const uint8_t*>(f.pixels) + f.bytes);
        if (auto* hit = std::find_if(pad, end, [&](uint8_t b) { return b != poison; }); hit != end) {
            check.Fault("{}: row {} padding written at byte {} of {}", label, y, hit - row, f.rowBytes);
            break;
        }
    }
    return out;
}

void CheckOfferedLayouts(hostlib::Clip& clip, const void* prefs, const char* label, std::vector<uint32_t>* out,
                         Checker& check) {
    int32_t index = 0;
    for (; index < kMostLayouts; ++index) {
        uint32_t layout = 0;
        const int32_t r = clip.ChoosePixelFormat(index, layout, prefs);
        check.Code(label, r);
        if (r != 0) break;
        if (!hostlib::FindLayout(layout)) check.Fault("{} offered layout {:#010x} at {}", label, layout, index);
        if (out) out->push_back(layout);
    }
    if (index == kMostLayouts) check.Fault("{} never answered no more entries", label);
}

void RequestFrame(hostlib::Clip& clip, uint32_t layout, const void* prefs, bool withRecord, bool pastEnd,
                  int32_t width, int32_t height, CreatorWatch& creator, DriveReport& report, Checker& check) {
    auto& store = hostlib::FrameStore::Get();
    const std::string label = LayoutLabel(layout, withRecord);
    const std::size_t live = store.LiveFrames();

    store.SetPoison(kPoisonA);
    creator.Reset();
    hostlib::FramePtr frame;
    const int32_t r = clip.GetSourceFrame(layout, prefs, frame);
    report.frames.push_back({layout, withRecord, r});
    check.Code(label.c_str(), r);
    if (creator.refused)
        check.Fault("{}: asked the host for a frame of {} bytes for a file that justifies {}", label, *creator.refused,
                    creator.limit);
    if (pastEnd && (r == 0 || creator.calls != 0))
        check.Fault("{}: pixel data past the end of the file answered {} after {} frame creations", label, r,
                    creator.calls);
    if (r != 0) {
        if (store.LiveFrames() != live) check.Fault("{}: failed with {} and left a frame alive", label, r);
        return;
    }
    if (!frame) {
        check.Fault("{}: answered 0 without a frame", label);
        return;
    }
    if (frame->args.layout != layout || frame->args.width != width || frame->args.height != height) {
        check.Fault("{}: frame {}x{} layout {:#010x}, clip {}x{}", label, frame->args.width, frame->args.height,
                    frame->args.layout, width, height);
        return;
    }
    const std::vector<uint8_t> first = PixelBytes(*frame, kPoisonA, label, check);
    frame.reset();

    store.SetPoison(kPoisonB);
    const int32_t again = clip.GetSourceFrame(layout, prefs, frame);
    if (again != 0 || !frame) {
        check.Fault("{}: answered 0, then {} for the same request", label, again);
        return;
    }
    const std::vector<uint8_t> second = PixelBytes(*frame, kPoisonB, label, check);
    if (first != second) {
        const auto at = std::mismatch(first.begin(), first.end(), second.begin()).first - first.begin();
        const auto* info = hostlib::FindLayout(layout);
        const std::size_t tight = static_cast<std::size_t>(width) * static_cast<std::size_t>(info->bytesPerPixel);
        check.Fault("{}: pixel {},{} not written (reads as the host's fill)", label,
                    static_cast<std::size_t>(at) % tight / static_cast<std::size_t>(info->bytesPerPixel),
                    static_cast<std::size_t>(at) / tight);
    }
}

// Clip description (37) and frame size (45) agree, and a described clip has
// a whole record.
void CheckDescription(hostlib::Clip& clip, int32_t& width, int32_t& height, DriveReport& report, Checker& check) {
    hostlib::ClipInfoRecord info;
    report.clipInfo = clip.GetClipInfo(info);
    check.Code("clip description", report.clipInfo);
    check.Code("frame size", clip.GetFrameSize(width, height));
    if (report.clipInfo != 0) return;
    const int32_t w = info.Get(hostrec::clipinfo::width), h = info.Get(hostrec::clipinfo::height);
    if (w != width || h != height) check.Fault("clip description says {}x{}, frame size {}x{}", w, h, width, height);
    if (width <= 0 || height <= 0) check.Fault("clip described as {}x{}", width, height);
    if (!clip.Settings() || clip.SettingsSize() != 32)
        check.Fault("clip described with a settings block of {} bytes", clip.SettingsSize());
}

// Time code (52): both blocks the same, the text ended inside its field.
void CheckTimecode(hostlib::Clip& clip, DriveReport& report, Checker& check) {
    hostlib::TimecodeRecord tc;
    report.timecode = clip.GetTimecode(tc);
    check.Code("time code", report.timecode);
    if (report.timecode != 0) return;
    const auto* text = static_cast<const uint8_t*>(tc.data()) + 16;
    if (std::find(text, text + 18, 0) == text + 18) check.Fault("time code text without its end");
    if (std::memcmp(text, text + 26, 18) != 0) check.Fault("the two time code blocks differ");
}

void DriveOpenClip(hostlib::Clip& clip, std::span<const uint8_t> file, const DriveOptions& options,
                   CreatorWatch& creator, DriveReport& report, Checker& check) {
    int32_t width = 0, height = 0;
    CheckDescription(clip, width, height, report, check);
    CheckTimecode(clip, report, check);

    // The clip's record, whatever clip description made of it: a block
    // shorter than a record is neither read past nor written, and frames
    // refuse it as a damaged record.
    const bool withRecord = clip.Settings() != nullptr;
    const bool shortBlock = withRecord && clip.SettingsSize() < 32;
    const std::vector<uint8_t> shortBefore = shortBlock ? clip.SettingsBytes() : std::vector<uint8_t>{};
    if (withRecord) CheckOfferedLayouts(clip, clip.Settings(), "pixel formats", &report.offered, check);
    CheckOfferedLayouts(clip, nullptr, "pixel formats without a record", nullptr, check);

    if (options.settingsDefaults && clip.Settings()) {
        const int32_t size = clip.SettingsSize();
        check.Code("settings defaults", clip.SettingsDialog(true));
        if (clip.SettingsSize() != size) check.Fault("settings defaults changed the block's size");
    }

    if (options.frames) {
        const auto data = PixelData(file);
        const bool pastEnd = data && data->end > file.size();
        for (uint32_t layout : kAllLayouts) {
            if (withRecord)
                RequestFrame(clip, layout, clip.Settings(), true, pastEnd, width, height, creator, report, check);
            RequestFrame(clip, layout, nullptr, false, pastEnd, width, height, creator, report, check);
        }
    }
    if (!shortBlock) return;
    if (clip.SettingsBytes() != shortBefore) check.Fault("a {}-byte settings block was written", shortBefore.size());
    for (const FrameOutcome& f : report.frames)
        if (f.withRecord && f.result != 37)
            check.Fault("{}: a {}-byte settings block answered {}, not 37", LayoutLabel(f.layout, true), f.result,
                        shortBefore.size());
}

} // namespace

std::string DriveReport::Faults() const {
    std::string text;
    for (const auto& f : faults) text += f + "\n";
    return text;
}

std::size_t FrameByteLimit(std::size_t fileSize) {
    // pixels <= bytes * 8 / 30, at 16 bytes each under 5 x bytes; a file row
    // is at least 4 bytes and a host row pads at most 64.
    return fileSize * 5 + fileSize / 4 * kRowAlign + (std::size_t{1} << 20);
}

DriveReport DriveClip(const std::shared_ptr<hostlib::Plugin>& plugin, std::span<const uint8_t> file,
                      const DriveOptions& options) {
    CollectAlerts();
    TakeAlerts();
    static MemoryFile memory;
    memory.Assign(file);

    DriveReport report;
    Checker check{report};
    auto& store = hostlib::FrameStore::Get();
    const std::size_t liveBefore = store.LiveFrames();
    {
        CreatorWatch creator(FrameByteLimit(file.size()));
        hostlib::Clip clip(plugin);
        if (options.storedRecord) clip.SetSettings(*options.storedRecord);
        report.open = clip.Open(memory.Path());
        check.Code("open", report.open);
        if (report.open == 0) DriveOpenClip(clip, file, options, creator, report, check);
    }
    store.SetPoison(std::nullopt);
    if (store.LiveFrames() != liveBefore)
        check.Fault("{} frames alive after the clip was disposed", store.LiveFrames() - liveBefore);
    for (auto& alert : TakeAlerts()) check.Fault("alert: " + alert);
    return report;
}

void AbortOnFaults(const DriveReport& report) {
    if (report.Clean()) return;
    std::fputs(report.Faults().c_str(), stderr);
    std::abort();
}

} // namespace fuzzhost
