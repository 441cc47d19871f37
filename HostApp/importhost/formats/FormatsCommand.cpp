// importhost formats: what an importer registers, read from its file and
// asked through the format-description selector.
#include "Commands.h"
#include "FormatReport.h"

#include "hostlib/FormatInfo.h"
#include "protocol/Selectors.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

namespace {

struct FormatsArgs {
    std::string plugin;
    bool json = false;
};

// The importer's path is printed even when its resources could not be read; RunFormats has by then
// put the reason on stderr.
void PrintResources(const FormatReport& r) {
    fmt::print("Importer {}\n", r.importer);
    if (!r.resources) return;
    fmt::print("From the file's resources:\n");
    fmt::print("  plug-in kind   {}\n", r.resources->pluginKind);
    fmt::print("  file type      {}\n", r.resources->fileType);
    fmt::print("  extensions     {}\n", fmt::join(r.resources->extensions, ", "));
    for (const auto& [key, value] : r.resources->version) fmt::print("  {:<16} {}\n", key, value);
}

void PrintFormat(const hostlib::FormatInfo& info) {
    fmt::print("From the importer (format description):\n");
    fmt::print("  display name   {}\n", info.displayName);
    fmt::print("  short name     {}\n", info.shortName);
    fmt::print("  extensions     {}\n", fmt::join(info.extensions, ", "));
    fmt::print("  format code    0x{:08X}\n", info.formatCode);
    fmt::print("  flags          0x{:04X}\n", info.flags);
}

// The two halves of the report fail separately. Unreadable resources or a missing format
// description set the exit status but let the run go on, while a library that does not load ends
// it.
int RunFormats(const AppContext& ctx, const FormatsArgs& a) {
    FormatReport r;
    r.importer = ctx.PluginPath();
    int status = kExitDone;
    r.resources = hostlib::ResourcesFromFile(r.importer, r.resourcesError);
    if (!r.resources) {
        fmt::print(stderr, "importhost: {}: cannot read the resources: {}\n", r.importer, r.resourcesError);
        status = kExitFailed;
    }
    // Text is printed before the library is loaded, so what the file holds is shown even if
    // loading then fails. With --json nothing reaches stdout until the single object at the end.
    if (!a.json) PrintResources(r);

    auto plugin = ctx.LoadPlugin();
    if (!plugin) return kExitFailed;
    r.format = hostlib::DescribeFormat(*plugin, r.formatResult);
    if (!r.format) {
        fmt::print(stderr, "importhost: {}: the importer describes no format (answer {})\n", r.importer,
                   r.formatResult);
        status = kExitFailed;
    } else if (!a.json) {
        PrintFormat(*r.format);
    }
    // Sent whether or not a format was described, and after the last use of the importer.
    plugin->Call(SEL_SHUTDOWN, nullptr, nullptr);
    if (a.json) fmt::print("{}\n", JsonLine(FormatReportToJson(r)));
    return status;
}

} // namespace

void AddFormatsCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto a = std::make_shared<FormatsArgs>();
    auto* cmd = app.add_subcommand("formats", "print what an importer registers");
    cmd->add_option("PLUGIN", a->plugin, "importer library (default: the one beside importhost)");
    cmd->add_flag("--json", a->json, "print it as one JSON object");
    // Parsing only stores the work in run, so the options sit in a shared_ptr that the stored
    // lambda copies; a plain local would be gone by the time it runs. ctx is held by reference and
    // must outlive run.
    cmd->callback([&ctx, &run, a] {
        if (!a->plugin.empty()) ctx.pluginPath = a->plugin;
        run = [&ctx, a] { return RunFormats(ctx, *a); };
    });
}
