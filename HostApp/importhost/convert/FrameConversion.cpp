#include "FrameConversion.h"

#include "DecodeRefusal.h"

#include "hostlib/FrameAlpha.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/FrameLevels.h"
#include "hostlib/importer/ClipOpening.h"
#include "hostlib/importer/HeaderPeek.h"
#include "hostlib/HostBlock.h"
#include "hostlib/OfferedLayouts.h"
#include "hostlib/ResultText.h"
#include "lut/ConversionTable.h"
#include "protocol/PixelFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <fmt/core.h>

namespace {

std::string Failure(const std::string& what, int32_t code) {
    return fmt::format("{}: {} (code {})", what, hostlib::ResultText(code), code);
}

// Selector 52's text ("01:23:45:12", semicolons for drop-frame) as an image
// keeps it. From 50 to 60 fps the importer's frame digits count single frames
// where an image's time code counts pairs. nullopt for text that is no time code.
std::optional<hostlib::ImageTimecode> ImageTimecodeOf(const std::string& text, bool countsSingleFrames) {
    if (text.size() != 11) return std::nullopt;
    const char sep = text[2];
    if ((sep != ':' && sep != ';') || text[5] != sep || text[8] != sep) return std::nullopt;
    int field[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const char tens = text[3 * i], units = text[3 * i + 1];
        if (tens < '0' || tens > '9' || units < '0' || units > '9') return std::nullopt;
        field[i] = (tens - '0') * 10 + (units - '0');
    }
    hostlib::ImageTimecode t{field[0], field[1], field[2], field[3], sep == ';', false};
    if (countsSingleFrames) {
        t.secondField = t.frames % 2 != 0;
        t.frames /= 2;
    }
    return t;
}

// What the clip says about itself that an image keeps: the pixel aspect of
// clip description, the time code and rate of selector 52.
void AddClipFacts(hostlib::ClipSession& session, const std::optional<hostlib::importer::HeaderFacts>& header,
                  hostlib::ImageOptions& image) {
    const uint32_t h = session.info.Get(hostrec::clipinfo::aspectHorizontal);
    const uint32_t v = session.info.Get(hostrec::clipinfo::aspectVertical);
    // As the importer describes it, which `info` shows too: a vertical of all
    // bits set beside a horizontal is a number, not the header's "undefined".
    if (h != 0 && v != 0) image.pixelAspect = std::make_pair(h, v);

    hostlib::TimecodeRecord tc;
    if (session.clip->GetTimecode(tc) != 0) return;
    const int32_t rate = tc.Get(hostrec::timecode::rate0), scale = tc.Get(hostrec::timecode::scale0);
    if (rate > 0 && scale > 0) image.frameRate = std::make_pair(rate, scale);
    // The importer counts single frames from 50 to 60 fps by the file's own
    // rate, which the pair names only for 50 and 59.94.
    const double fps = header ? header->frameRate : (rate > 0 && scale > 0 ? static_cast<double>(rate) / scale : 0.0);
    image.timecode = ImageTimecodeOf(hostlib::TimecodeText(tc), fps >= 50.0 && fps <= 60.0);
}

// Whether a record's conversion takes any code of the clip's depth to an end
// of the float range, asked of the importer's own table once per record and
// depth in the process: only then can a float frame hold such levels, so only
// then is it worth a pass over the frame. Unknown (the table could not be
// made) counts as possible.
bool ConversionReachesFloatEnds(const std::shared_ptr<hostlib::Plugin>& plugin, int bitDepth,
                                const std::vector<uint8_t>& record) {
    static std::mutex mutex;
    static std::map<std::pair<int, std::vector<uint8_t>>, bool> known;
    constexpr std::size_t kKept = 64;
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(bitDepth, record);
    if (const auto it = known.find(key); it != known.end()) return it->second;
    ConversionTable table;
    std::string error;
    bool reaches = true;
    if (ImporterConversionTable(plugin, bitDepth, record, table, error))
        reaches = std::any_of(table.levels.begin(), table.levels.end(),
                              [](float v) { return std::fabs(v) == std::numeric_limits<float>::max(); });
    if (known.size() >= kKept) known.clear();
    known.emplace(key, reaches);
    return reaches;
}

// The record one run converts with: the clip's, or a copy with a preset in
// it, which applies to this run only.
struct RunSettings {
    hostlib::HostBlock block;
    const void* prefs = nullptr;
    std::vector<uint8_t> record;
};

bool PrepareRunSettings(hostlib::importer::DialogAnswers& answers, const hostlib::ClipSession& session,
                        const std::vector<uint8_t>& settings, const std::string& preset, RunSettings& run,
                        std::string& message) {
    run.prefs = session.clip->Settings();
    run.record = settings;
    if (preset.empty()) return true;
    const auto rec = answers.RecordWithPreset(settings, preset);
    if (!rec) {
        message = "cannot apply the preset " + preset;
        return false;
    }
    run.block = hostlib::MakeHostBlock(static_cast<uint32_t>(rec->size()));
    std::memcpy(run.block.get(), rec->data(), rec->size());
    run.prefs = run.block.get();
    run.record = *rec;
    return true;
}

hostlib::ImageOptions ImageOptionsFor(const ConversionOptions& options) {
    hostlib::ImageOptions image;
    image.pngDepth = options.depth == 8 ? 8 : 16;
    image.half = options.half;
    image.exrCompression = options.compression;
    image.keepExisting = options.keepExisting;
    image.alpha = options.alpha;
    return image;
}

// The layout asked for, if the clip offers it; else the offered one that
// keeps precisionBits. nullopt and a message when there is none.
std::optional<uint32_t> PickLayout(const std::vector<uint32_t>& offered, const std::string& asked, int precisionBits,
                                   bool alpha, std::string& message) {
    if (asked.empty()) {
        auto chosen = hostlib::ChooseLayout(offered, precisionBits, alpha);
        if (!chosen)
            message = "the importer offers no layout this host can write (it offers " + hostlib::LayoutNames(offered) +
                      ")";
        return chosen;
    }
    const auto* info = hostlib::FindLayout(asked);
    if (!info) {
        message = "unknown layout " + asked;
        return std::nullopt;
    }
    const auto layout = static_cast<uint32_t>(info->layout);
    if (std::find(offered.begin(), offered.end(), layout) == offered.end()) {
        message = fmt::format("the clip does not offer the layout {}; it offers {}", asked, hostlib::LayoutNames(offered));
        return std::nullopt;
    }
    return layout;
}

// Why a session cannot convert, or empty when it can.
std::string SessionRefusal(const hostlib::ClipSession& session) {
    if (session.clipInfoResult != 0) return "cannot decode: " + DecodeRefusal(session);
    // Stored settings that cannot be read are never silently replaced by the defaults.
    if (session.settings == hostlib::ClipSession::Settings::Damaged)
        return fmt::format("cannot use the stored settings {}: {}", session.settingsPath, session.settingsMessage);
    return {};
}

// The frame to the sink, or as an image to output.
bool Deliver(const hostlib::Frame& frame, const FrameSink* sink, const std::string& output,
             const hostlib::ImageOptions& image, std::string& message) {
    std::string error;
    if (sink) {
        if (sink->take(frame, error)) return true;
        message = error;
        return false;
    }
    if (hostlib::WriteImage(output, frame, image, error)) return true;
    message = fmt::format("cannot write {}: {}", output, error);
    return false;
}

} // namespace

ConversionResult ConvertFrame(std::shared_ptr<hostlib::Plugin> plugin, hostlib::importer::DialogAnswers& answers,
                              const std::string& input, const std::string& output, const ConversionOptions& options,
                              const std::string& settingsPath, const FrameSink* sink,
                              const hostlib::StoredSettings* stored) {
    ConversionResult result;
    const hostlib::ImageKind kind = hostlib::ImageKindFor(output);
    if (!sink && kind == hostlib::ImageKind::Unknown) {
        result.message = "the output name must end in .png or .exr";
        return result;
    }
    auto session = hostlib::importer::OpenClipSession(plugin, input, settingsPath, stored);
    if (!session.Opened()) {
        result.message = session.openMessage.empty() ? Failure("cannot open", session.openResult)
                                                     : "cannot open: " + session.openMessage;
        return result;
    }
    result.settings = session.clip->SettingsBytes();
    result.message = SessionRefusal(session);
    RunSettings run;
    if (!result.message.empty() ||
        !PrepareRunSettings(answers, session, result.settings, options.preset, run, result.message))
        return result;

    std::string why;
    const auto header = hostlib::importer::PeekHeader(session.path, why);
    const bool clipAlpha = header && hostlib::importer::HasAlpha(*header);
    hostlib::ImageOptions image = ImageOptionsFor(options);
    const int precisionBits = sink ? sink->precisionBits : hostlib::ImagePrecisionBits(kind, image);
    const auto layout = PickLayout(hostlib::OfferedLayouts(*session.clip, run.prefs), options.layout, precisionBits,
                                   options.alpha && clipAlpha, result.message);
    if (!layout) return result;
    AddClipFacts(session, header, image);

    hostlib::FramePtr frame;
    if (const int32_t r = session.clip->GetSourceFrame(*layout, run.prefs, frame); r != 0) {
        result.message = Failure("cannot decode the frame", r);
        return result;
    }
    session.clip->Close();
    result.levelsPastFloatRange = *layout == PIXFMT_BGRA32F &&
                                  (!header || ConversionReachesFloatEnds(plugin, header->bitDepth, run.record)) &&
                                  hostlib::HoldsFloatRangeEnds(*frame);
    if (options.alpha && !clipAlpha) hostlib::MakeOpaque(*frame);
    result.ok = Deliver(*frame, sink, output, image, result.message);
    return result;
}
