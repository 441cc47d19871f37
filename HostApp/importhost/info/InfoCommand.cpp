// importhost info: what each clip or shot is, as the importer describes it.
#include "ClipReport.h"
#include "Commands.h"
#include "PixelReport.h"
#include "SequenceReport.h"
#include "SettingsText.h"
#include "ShotInput.h"
#include "protocol/Selectors.h"

#include <fmt/core.h>

namespace {

struct InfoOptions {
    std::vector<std::string> files;
    std::string frames;
    std::string pixel;
    int threads = 0;
    bool json = false;
    bool stats = false;
};

// Once per record: one the importer uses as stored though it spoils every frame.
void WarnAboutSettings(const std::string& clip, const std::vector<uint8_t>& record) {
    if (const std::string w = SettingsWarning(record); !w.empty())
        fmt::print(stderr, "importhost: warning: {}: its stored settings: {}\n", clip, w);
}

// The record the shot shares is reported once under the shot's name. After that only frames that
// exist, opened and took their settings from another path are reported, so a long shot does not
// repeat one warning per frame. clips and frames run in parallel, and shotSettings is an index
// into clips.
void WarnAboutSettings(const SequenceReport& r) {
    if (r.shotSettings) WarnAboutSettings(r.name, r.clips[*r.shotSettings].settings);
    for (std::size_t i = 0; i < r.frames.size(); ++i)
        if (r.frames[i].exists && r.clips[i].settingsPath != r.settingsPath && r.clips[i].Ok())
            WarnAboutSettings(r.frames[i].path, r.clips[i].settings);
}

// Works in two passes: all arguments are checked first, then the importer is loaded and each input
// is inspected. A failing input only sets the status, so the ones after it are still reported.
int RunInfo(const CLI::App& cmd, const AppContext& ctx, const InfoOptions& opt) {
    int px = 0, py = 0;
    if (!opt.pixel.empty() && !ParsePixel(opt.pixel, px, py))
        return UsageError(cmd, fmt::format("--pixel takes X,Y, two whole numbers of 0 or more, not {}", opt.pixel));
    // inputs[k] belongs to opt.files[k]; the loop below relies on the two having the same order.
    // Resolving all of them first means a bad last name is refused before any output appears.
    std::vector<ShotInput> inputs;
    for (const std::string& file : opt.files) {
        inputs.push_back(ResolveShotInput(file, opt.frames));
        if (!inputs.back().error.empty()) return UsageError(cmd, inputs.back().error);
        if (inputs.back().IsSequence() && (opt.stats || !opt.pixel.empty()))
            return UsageError(cmd, fmt::format("--stats and --pixel describe single files, not the shot {}", file));
    }
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return kExitFailed;
    // One set of answers serves all inputs, and the printers and JSON builders are given the same
    // one.
    hostlib::importer::DialogAnswers answers(plugin);
    // Zero, the default, leaves the number of threads to DefaultThreads.
    const int threads = opt.threads > 0 ? opt.threads : DefaultThreads();
    int status = kExitDone;
    Json json = Json::array();
    bool first = true;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (!opt.json && !first) fmt::print("\n");
        first = false;
        if (inputs[k].IsSequence()) {
            SequenceReport r = InspectSequence(plugin, answers, opt.files[k], inputs[k], threads);
            // A time-code break is reported, not a failure.
            if (r.Failures() != 0 || r.frames.empty()) status = kExitFailed;
            // Warnings go to stderr, so stdout stays parseable with --json.
            WarnAboutSettings(r);
            if (opt.json) json.push_back(SequenceReportToJson(r, answers));
            else PrintSequenceReport(r, answers);
            continue;
        }
        // One frame is asked for, as the shot report does for each frame, so
        // damaged pixel data counts as well as a refused clip.
        InspectOptions inspect;
        inspect.decodeFrame = true;
        ClipReport r = InspectClip(plugin, opt.files[k], inspect);
        if (!r.Ok()) {
            fmt::print(stderr, "{}\n", ClipFailureLine(r));
            // A clip can be Ok and still have a problem, such as a frame that does not decode. It
            // fails the run but is still described, measured and probed below.
            status = kExitFailed;
        } else if (const std::string why = ClipProblem(r); !why.empty()) {
            fmt::print(stderr, "importhost: {}: {}\n", r.path, why);
            status = kExitFailed;
        }
        if (r.Ok()) WarnAboutSettings(r.path, r.settings);
        // Unset means the figure was not asked for or the clip was refused. A measurement that was
        // tried and failed is set and carries its own error text.
        std::optional<FrameStats> stats;
        std::optional<PixelProbe> pixel;
        if (r.Ok() && opt.stats) {
            stats = MeasureFrame(plugin, answers, r);
            // No line on stderr here: the error is shown in place of the figures, in the text
            // report as well as in the JSON.
            if (!stats->error.empty()) status = kExitFailed;
        }
        if (r.Ok() && !opt.pixel.empty()) {
            pixel = ProbePixel(plugin, r, px, py);
            if (!pixel->error.empty()) {
                fmt::print(stderr, "importhost: {}: {}\n", r.path, pixel->error);
                status = kExitFailed;
            }
        }
        // A refused clip still gets its object in the array, so the JSON has one entry for each
        // input. The text report leaves it out, having named it on stderr.
        if (opt.json) {
            Json j = ClipReportToJson(r, answers);
            if (stats) j["stats"] = FrameStatsToJson(*stats);
            if (pixel) j["pixel"] = PixelProbeToJson(*pixel);
            json.push_back(std::move(j));
        } else if (r.Ok()) {
            PrintClipReport(r, answers);
            if (stats) PrintFrameStats(*stats);
            if (pixel) PrintPixelProbe(*pixel);
        }
    }
    // The array is written once, after the last input, because a partly printed one would not
    // parse. It is written even when some inputs failed.
    if (opt.json) fmt::print("{}\n", JsonLine(json));
    plugin->Call(SEL_SHUTDOWN, nullptr, nullptr);
    return status;
}

} // namespace

void AddInfoCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto opt = std::make_shared<InfoOptions>();
    auto* cmd = app.add_subcommand("info", "describe clips or shots: format, size, depth, time code, settings and "
                                           "the ffmpeg input of their raw stream");
    cmd->add_option("FILE", opt->files, "DPX or Cineon files, or shots such as shot.######.dpx")->required();
    cmd->add_option("--frames", opt->frames, "frames of a shot: FIRST-LAST or FIRST-LAST:STEP (default: on disk)");
    cmd->add_option("--threads", opt->threads, "host threads checking a shot (default: the machine's cores)")
        ->check(WholeNumberAtLeast("--threads", 0));
    cmd->add_flag("--json", opt->json, "print one JSON object per file or shot, in an array");
    cmd->add_flag("--stats", opt->stats, "each channel's minimum, maximum and mean over the delivered frame");
    cmd->add_option("--pixel", opt->pixel, "X,Y: the file's code values at that pixel (0,0 is the top-left) and what "
                                           "each offered layout delivers there");
    // cmd is kept as well because RunInfo needs it to word usage errors, which it can only find
    // once parsing is over. The copied shared_ptr keeps the options alive until then.
    cmd->callback([cmd, &ctx, &run, opt] { run = [cmd, &ctx, opt] { return RunInfo(*cmd, ctx, *opt); }; });
}
