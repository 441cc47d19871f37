#include "SequenceReport.h"

#include "DecodeRefusal.h"
#include "OutputAlpha.h"
#include "SettingsText.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ResultText.h"
#include "hostlib/TimecodeMath.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

namespace {

std::string FrameCount(uint64_t n) { return fmt::format("{} frame{}", n, n == 1 ? "" : "s"); }

std::string DepthText(const hostlib::importer::HeaderFacts& h) {
    const bool words = h.bitDepth == 10 || h.bitDepth == 12;
    return fmt::format("{}-bit{}", h.bitDepth, words ? (h.packed ? " packed" : " filled") : "");
}

// "RGBA", "RGB with alpha" (from an alpha element), ...
std::string KindText(const hostlib::importer::HeaderFacts& h) {
    const bool alphaElement = h.elements.alphaElement.has_value();
    return hostlib::importer::DescriptorName(h.descriptor) + (alphaElement ? " with alpha" : "");
}

// How a frame differs from the first: size, depth, packing, byte order, kind.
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
        if (c.header->format == first.header->format && KindText(*c.header) != KindText(*first.header))
            d.push_back(fmt::format("{} (first frame {})", KindText(*c.header), KindText(*first.header)));
        if (c.header->format != first.header->format)
            d.push_back(fmt::format("{} (first frame {})", c.header->format, first.header->format));
    }
    return fmt::format("{}", fmt::join(d, ", "));
}

std::string OwnSettingsName(hostlib::importer::DialogAnswers& answers, const ClipReport& c) {
    if (c.settingsState == hostlib::ClipSession::Settings::Damaged) return fmt::format("damaged ({})", c.settingsMessage);
    return c.settings.empty() ? "not read" : SettingsName(answers, c.settings);
}

int ClipFps(const ClipReport& c) {
    if (c.rate > 0 && c.scale > 0) return hostlib::NominalTimecodeFps(static_cast<double>(c.rate) / c.scale);
    return c.header ? hostlib::NominalTimecodeFps(c.header->frameRate) : 0;
}

} // namespace

SequenceReport InspectSequence(std::shared_ptr<hostlib::Plugin> plugin, hostlib::importer::DialogAnswers& answers,
                               const std::string& name, const ShotInput& input, int threads) {
    SequenceReport r;
    r.name = name;
    r.frames = input.frames;
    r.span = input.span;
    r.clips.resize(r.frames.size());
    r.settingsPath = input.shotSettingsPath;
    const std::size_t first = input.FirstExisting();
    r.firstClip = first;
    r.alpha = OutputHasAlpha(input, threads);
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
        if (!r.frames[i].exists) continue;
        const ClipReport& c = r.clips[i];
        if (input.HasOwnSettings(i)) r.ownSettings.push_back({n, OwnSettingsName(answers, c), c.settingsPath});
        else if (!r.shotSettings && c.Ok()) r.shotSettings = i;
        if (!c.Ok()) {
            r.failures.push_back({n, c.error});
            continue;
        }
        if (c.clipInfoResult != 0) {
            r.failures.push_back({n, DecodeRefusal(c.clipInfoResult, c.header)});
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

void PrintSequenceReport(const SequenceReport& r, hostlib::importer::DialogAnswers& answers) {
    fmt::print("{}\n", r.name);
    if (r.span.empty) {
        fmt::print("  no frames found\n");
        return;
    }
    fmt::print("  range           {}-{}{} ({}, {} found)\n", r.span.first, r.span.last,
               r.span.step != 1 ? fmt::format(":{}", r.span.step) : "", FrameCount(r.span.Count()), r.frames.size());
    if (!r.span.missing.empty()) fmt::print("  missing         {}\n", r.span.MissingText());
    // What the frames are, as the first one on disk says.
    if (r.firstClip < r.clips.size() && r.clips[r.firstClip].Ok()) {
        const ClipReport& c = r.clips[r.firstClip];
        PrintClipKind(c);
        if (c.clipInfoResult == 0)
            fmt::print("  layouts         {} (from frame {})\n", hostlib::LayoutNames(c.layouts),
                       r.frames[r.firstClip].number);
    }
    if (r.firstClip < r.clips.size() && r.clips[r.firstClip].Ok() && r.clips[r.firstClip].clipInfoResult == 0) {
        const ClipReport& c = r.clips[r.firstClip];
        const StreamRate rate = c.Rate();
        fmt::print("  ffmpeg input    {}{} (for convert {} -, from frame {}; {}{})\n",
                   fmt::join(FfmpegInputArgs(hostlib::RawPixelsFor(16, false, r.alpha), c.width, c.height, rate), " "),
                   rate.assumed ? ", 24 fps assumed (the file names no rate)" : "", r.name,
                   r.frames[r.firstClip].number, OtherRawPixels(r.alpha),
                   r.alpha ? "; RGBA: a frame of the shot has alpha" : "");
    }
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
                       DescribeSettings(answers, c.settings));
        else
            fmt::print("  settings        {} (from {})\n", DescribeSettings(answers, c.settings), r.settingsPath);
    }
    const std::string own = r.ownSettings.empty() ? "" : fmt::format("; {} with settings of their own", r.ownSettings.size());
    if (r.Problems() == 0) fmt::print("  summary         complete: {}, no problems{}\n", FrameCount(r.frames.size()), own);
    else
        fmt::print("  summary         {} missing, {} differing, {} not decodable, {} time code breaks{}\n",
                   r.span.MissingCount(), r.differences.size(), r.failures.size(), r.timecodeBreaks.size(), own);
}

Json SequenceReportToJson(const SequenceReport& r, hostlib::importer::DialogAnswers& answers) {
    // One schema with a clip's: the first frame's clip fields under the same
    // keys, the shot's settings under the settings keys, and the shot's own.
    Json j = Json::object();
    PutName(j, "sequence", r.name);
    if (r.firstClip < r.clips.size()) {
        const ClipReport& c = r.clips[r.firstClip];
        PutName(j, "file", c.path);
        if (c.Ok()) PutClipFields(j, c, r.alpha);
    }
    if (!r.span.empty) {
        j["first"] = r.span.first;
        j["last"] = r.span.last;
        if (r.span.step != 1) j["step"] = r.span.step;
    }
    j["frames"] = r.span.Count();
    j["found"] = r.frames.size();
    // Runs [first, last] of numbers without a file, on the span's step.
    Json missing = Json::array();
    for (const auto& run : r.span.missing) missing.push_back(Json::array({run.first, run.last}));
    j["missing"] = std::move(missing);
    auto list = [](const std::vector<SequenceReport::Difference>& v, const char* what) {
        Json a = Json::array();
        for (const auto& d : v) a.push_back(Json{{"frame", d.frame}, {what, JsonText(d.what)}});
        return a;
    };
    j["differs"] = list(r.differences, "what");
    Json own = Json::array();
    for (const auto& o : r.ownSettings) {
        Json e = Json{{"frame", o.frame}, {"settings", JsonText(o.name)}};
        PutName(e, "file", o.file);
        own.push_back(std::move(e));
    }
    j["ownSettings"] = std::move(own);
    j["failed"] = list(r.failures, "reason");
    Json breaks = Json::array();
    for (const auto& b : r.timecodeBreaks)
        breaks.push_back(Json{{"frame", b.frame}, {"timecode", JsonText(b.timecode)}, {"expected", b.expected}});
    j["timecodeContinuity"] = Json{{"checked", r.timecodeChecked},
                                   {"fps", r.timecodeFps},
                                   {"continuous", r.timecodeChecked && r.timecodeBreaks.empty()},
                                   {"breaks", std::move(breaks)}};
    if (r.shotSettings) PutSettingsFields(j, r.clips[*r.shotSettings], r.settingsPath, answers);
    else PutName(j, "settingsFile", r.settingsPath);
    j["problems"] = r.Problems();
    return j;
}
