// importhost info: what each clip or shot is, as the importer describes it.
#include "ClipReport.h"
#include "Commands.h"
#include "SequenceReport.h"
#include "ShotInput.h"

#include <fmt/core.h>

namespace {

struct InfoOptions {
    std::vector<std::string> files;
    std::string frames;
    int threads = 0;
    bool json = false;
};

int RunInfo(const AppContext& ctx, const InfoOptions& opt) {
    std::vector<ShotInput> inputs;
    for (const std::string& file : opt.files) {
        inputs.push_back(ResolveShotInput(file, opt.frames));
        if (!inputs.back().error.empty()) {
            fmt::print(stderr, "importhost: {}\n", inputs.back().error);
            return 2;
        }
    }
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return 1;
    const int threads = opt.threads > 0 ? opt.threads : DefaultThreads();
    int status = 0;
    Json json;
    if (opt.json) json.BeginArray();
    bool first = true;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (!opt.json && !first) fmt::print("\n");
        first = false;
        if (inputs[k].IsSequence()) {
            SequenceReport r = InspectSequence(plugin, opt.files[k], inputs[k], threads);
            if (r.Problems() != 0 || r.frames.empty()) status = 1;
            if (opt.json) SequenceReportToJson(json, r);
            else PrintSequenceReport(r);
            continue;
        }
        ClipReport r = InspectClip(plugin, opt.files[k]);
        if (!r.Ok()) {
            fmt::print(stderr, "{}\n", ClipFailureLine(r));
            status = 1;
        }
        if (opt.json) ClipReportToJson(json, r);
        else if (r.Ok()) PrintClipReport(r);
    }
    if (opt.json) fmt::print("{}\n", json.EndArray().str());
    plugin->Call(1, nullptr, nullptr);
    return status;
}

} // namespace

void AddInfoCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto opt = std::make_shared<InfoOptions>();
    auto* cmd = app.add_subcommand("info", "describe clips or shots: format, size, depth, time code and settings");
    cmd->add_option("files", opt->files, "DPX or Cineon files, or shots such as shot.######.dpx")->required();
    cmd->add_option("--frames", opt->frames, "frames of a shot: FIRST-LAST or FIRST-LAST:STEP (default: on disk)");
    cmd->add_option("--threads", opt->threads, "host threads checking a shot (default: the machine's cores)")
        ->check(CLI::NonNegativeNumber);
    cmd->add_flag("--json", opt->json, "print one JSON object per file or shot, in an array");
    cmd->callback([&ctx, &run, opt] { run = [&ctx, opt] { return RunInfo(ctx, *opt); }; });
}
