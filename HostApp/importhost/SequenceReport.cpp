#include "SequenceReport.h"

#include "SettingsText.h"
#include "hostlib/ResultText.h"
#include "hostlib/TimecodeMath.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

namespace {

std::string DepthText(const hostlib::HeaderFacts& h) {
    return fmt::format("{}-bit{}", h.bitDepth, h.bitDepth == 10 ? (h.packed ? " packed" : " filled") : "");
}

// How a frame differs from the first: size, depth, packing, byte order.
std::string Differences(const ClipReport& first, const ClipReport& c) {
    std::vector<std::string> d;
    if (c.width != first.width || c.height != first.height)
        d.push_back(fmt::format("{} x {} (first frame {} x {})", c.width, c.height, first.width, first.height));
    if (c.header && first.header) {
        if (c.header->bitDepth != first.header->bitDepth || c.header->packed != first.header->packed)
            d.push_back(fmt::format("{} (first frame {})", DepthText(*c.header), DepthText(*first.header)));
        if (c.header->bigEndian != first.header->bigEndian)
            d.push_back(c.header->bigEndian ? "big-endian (first frame little-endian)"
                                            : "little-endian (first frame big-endian)");
        if (c.header->format != first.header->format)
            d.push_back(fmt::format("{} (first frame {})", c.header->format, first.header->format));
    }
    return fmt::format("{}", fmt::join(d, ", "));
}

std::string OwnSettingsName(const ClipReport& c) {
    if (c.settingsState == hostlib::ClipSession::Settings::Damaged) return fmt::format("damaged ({})", c.settingsMessage);
    return c.settings.empty() ? "not read" : SettingsName(c.settings);
}

int ClipFps(const ClipReport& c) {
    if (c.rate > 0 && c.scale > 0) return hostlib::NominalTimecodeFps(static_cast<double>(c.rate) / c.scale);
    return c.header ? hostlib::NominalTimecodeFps(c.header->frameRate) : 0;
}

} // namespace

SequenceReport InspectSequence(std::shared_ptr<hostlib::Plugin> plugin, const std::string& name,
                               const ShotInput& input, int threads) {
    SequenceReport r;
    r.name = name;
    r.frames = input.frames;
    r.clips.resize(r.frames.size());
    r.settingsPath = input.shotSettingsPath;
    const std::size_t first = input.FirstExisting();
    RunParallel(r.frames.size(), threads, [&](std::size_t i) {
        if (!r.frames[i].exists) return;
        InspectOptions o;
        o.settingsPath = input.SettingsPathOf(i);
        o.decodeFrame = true;
        r.clips[i] = InspectClip(plugin, r.frames[i].path, o);
    });

    const ClipReport* firstClip = first < r.frames.size() ? &r.clips[first] : nullptr;
    const ClipReport* previous = nullptr;
    int64_t previousNumber = 0;
    int64_t previousCount = 0;
    bool havePreviousCount = false;
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        const int64_t n = r.frames[i].number;
        if (!r.frames[i].exists) {
            r.missing.push_back(n);
            continue;
        }
        const ClipReport& c = r.clips[i];
        if (input.HasOwnSettings(i)) r.ownSettings.push_back({n, OwnSettingsName(c), c.settingsPath});
        else if (!r.shotSettings && c.Ok()) r.shotSettings = i;
        if (!c.Ok()) {
            r.failures.push_back({n, c.error});
            continue;
        }
        if (c.clipInfoResult != 0) {
            r.failures.push_back({n, fmt::format("{} (code {})", hostlib::ResultText(c.clipInfoResult), c.clipInfoResult)});
        } else if (c.frameResult != 0) {
            r.failures.push_back({n, fmt::format("{} (code {})", hostlib::ResultText(c.frameResult), c.frameResult)});
        }
        if (firstClip && &c != firstClip) {
            if (std::string d = Differences(*firstClip, c); !d.empty()) r.differences.push_back({n, d});
        }
        // Each time code one frame after the previous frame's, frame gaps counted.
        const int fps = firstClip ? ClipFps(*firstClip) : 0;
        if (c.timecode && fps > 0) {
            r.timecodeChecked = true;
            r.timecodeFps = fps;
            const auto count = hostlib::TimecodeToFrameCount(*c.timecode, fps);
            if (previous && previous->timecode && havePreviousCount) {
                const int64_t want = previousCount + (n - previousNumber);
                const bool drop = !c.timecode->empty() && (*c.timecode)[2] == ';';
                if (!count || *count != want)
                    r.timecodeBreaks.push_back({n, *c.timecode, hostlib::FrameCountToTimecode(want, fps, drop)});
            }
            havePreviousCount = count.has_value();
            previousCount = count.value_or(0);
        } else {
            havePreviousCount = false;
        }
        previous = &c;
        previousNumber = n;
    }
    return r;
}

void PrintSequenceReport(const SequenceReport& r) {
    const std::size_t found = r.frames.size() - r.missing.size();
    fmt::print("{}\n", r.name);
    if (r.frames.empty()) {
        fmt::print("  no frames found\n");
        return;
    }
    fmt::print("  range           {}-{} ({} frames, {} found)\n", r.frames.front().number, r.frames.back().number,
               r.frames.size(), found);
    if (!r.missing.empty()) fmt::print("  missing         {}\n", fmt::join(r.missing, ", "));
    for (const auto& d : r.differences) fmt::print("  differs         frame {}: {}\n", d.frame, d.what);
    for (const auto& o : r.ownSettings) fmt::print("  differs         frame {}: its own settings, {}\n", o.frame, o.name);
    for (const auto& f : r.failures) fmt::print("  cannot decode   frame {}: {}\n", f.frame, f.what);
    if (r.timecodeChecked) {
        if (r.timecodeBreaks.empty()) fmt::print("  time code       continuous at {} fps\n", r.timecodeFps);
        for (const auto& b : r.timecodeBreaks)
            fmt::print("  time code       frame {}: {} where {} follows the previous frame\n", b.frame, b.timecode,
                       b.expected);
    } else {
        fmt::print("  time code       none to check\n");
    }
    if (r.shotSettings) {
        const ClipReport& c = r.clips[*r.shotSettings];
        using State = hostlib::ClipSession::Settings;
        if (c.settingsState == State::Damaged)
            fmt::print("  settings        damaged ({}) in {}; left as they are\n", c.settingsMessage, r.settingsPath);
        else if (c.settingsState == State::Missing)
            fmt::print("  settings        {} (none stored; the importer's defaults for this run)\n",
                       DescribeSettings(c.settings));
        else
            fmt::print("  settings        {} (from {})\n", DescribeSettings(c.settings), r.settingsPath);
    }
    const std::string own = r.ownSettings.empty() ? "" : fmt::format("; {} with settings of their own", r.ownSettings.size());
    if (r.Problems() == 0) fmt::print("  summary         complete: {} frames, no problems{}\n", found, own);
    else
        fmt::print("  summary         {} missing, {} differing, {} not decodable, {} time code breaks{}\n",
                   r.missing.size(), r.differences.size(), r.failures.size(), r.timecodeBreaks.size(), own);
}

void SequenceReportToJson(Json& j, const SequenceReport& r) {
    j.BeginObject().Key("sequence").String(r.name);
    if (!r.frames.empty()) j.Key("first").Int(r.frames.front().number).Key("last").Int(r.frames.back().number);
    j.Key("frames").Int(static_cast<int64_t>(r.frames.size()))
        .Key("found").Int(static_cast<int64_t>(r.frames.size() - r.missing.size()));
    j.Key("missing").BeginArray();
    for (int64_t n : r.missing) j.Int(n);
    j.EndArray();
    auto list = [&j](const char* key, const std::vector<SequenceReport::Difference>& v, const char* what) {
        j.Key(key).BeginArray();
        for (const auto& d : v) j.BeginObject().Key("frame").Int(d.frame).Key(what).String(d.what).EndObject();
        j.EndArray();
    };
    list("differs", r.differences, "what");
    j.Key("ownSettings").BeginArray();
    for (const auto& o : r.ownSettings)
        j.BeginObject().Key("frame").Int(o.frame).Key("settings").String(o.name).Key("file").String(o.file).EndObject();
    j.EndArray();
    list("failed", r.failures, "reason");
    j.Key("timecode").BeginObject().Key("checked").Bool(r.timecodeChecked).Key("fps").Int(r.timecodeFps)
        .Key("continuous").Bool(r.timecodeChecked && r.timecodeBreaks.empty()).Key("breaks").BeginArray();
    for (const auto& b : r.timecodeBreaks)
        j.BeginObject().Key("frame").Int(b.frame).Key("timecode").String(b.timecode).Key("expected").String(b.expected).EndObject();
    j.EndArray().EndObject();
    j.Key("settingsFile").String(r.settingsPath);
    if (r.shotSettings) {
        const ClipReport& c = r.clips[*r.shotSettings];
        j.Key("settingsState").String(SettingsStateText(c.settingsState));
        if (!c.settingsMessage.empty()) j.Key("settingsMessage").String(c.settingsMessage);
        j.Key("settings");
        if (c.settings.empty()) j.Null();
        else SettingsToJson(j, c.settings);
    }
    j.Key("problems").Int(static_cast<int64_t>(r.Problems()));
    j.EndObject();
}
