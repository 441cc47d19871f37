// importhost info: what each clip is, as the importer describes it.
#include "ClipReport.h"
#include "Commands.h"

#include <fmt/core.h>

namespace {

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
};

int RunInfo(const AppContext& ctx, const InfoOptions& opt) {
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return 1;
    int status = 0;
    Json json;
    if (opt.json) json.BeginArray();
    bool first = true;
    for (const std::string& file : opt.files) {
        ClipReport r = InspectClip(plugin, file);
        if (!r.Ok()) {
            fmt::print(stderr, "{}\n", ClipFailureLine(r));
            status = 1;
        }
        if (opt.json) {
            ClipReportToJson(json, r);
        } else if (r.Ok()) {
            if (!first) fmt::print("\n");
            PrintClipReport(r);
            first = false;
        }
    }
    if (opt.json) fmt::print("{}\n", json.EndArray().str());
    plugin->Call(1, nullptr, nullptr);
    return status;
}

} // namespace

void AddInfoCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto opt = std::make_shared<InfoOptions>();
    auto* cmd = app.add_subcommand("info", "describe clips: format, size, depth, time code and settings");
    cmd->add_option("files", opt->files, "DPX or Cineon files")->required();
    cmd->add_flag("--json", opt->json, "print one JSON object per file, in an array");
    cmd->callback([&ctx, &run, opt] { run = [&ctx, opt] { return RunInfo(ctx, *opt); }; });
}
