// importhost formats: what an importer registers, read from its file and
// asked through the format-description selector.
#include "Commands.h"

#include "hostlib/FormatInfo.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

namespace {

int RunFormats(const AppContext& ctx) {
    const std::string path = ctx.PluginPath();
    int status = 0;

    fmt::print("Importer {}\n", path);
    std::string error;
    if (auto res = hostlib::ResourcesFromFile(path, error)) {
        fmt::print("From the file's resources:\n");
        fmt::print("  plug-in kind   {}\n", res->pluginKind);
        fmt::print("  file type      {}\n", res->fileType);
        fmt::print("  extensions     {}\n", fmt::join(res->extensions, ", "));
        for (const auto& [key, value] : res->version) fmt::print("  {:<16} {}\n", key, value);
    } else {
        fmt::print(stderr, "importhost: {}: cannot read the resources: {}\n", path, error);
        status = 1;
    }

    auto plugin = ctx.LoadPlugin();
    if (!plugin) return 1;
    int32_t result = 0;
    if (auto info = hostlib::DescribeFormat(*plugin, result)) {
        fmt::print("From the importer (format description):\n");
        fmt::print("  display name   {}\n", info->displayName);
        fmt::print("  short name     {}\n", info->shortName);
        fmt::print("  extensions     {}\n", fmt::join(info->extensions, ", "));
        fmt::print("  format code    0x{:08X}\n", info->formatCode);
        fmt::print("  flags          0x{:04X}\n", info->flags);
    } else {
        fmt::print(stderr, "importhost: {}: the importer describes no format (answer {})\n", path, result);
        status = 1;
    }
    plugin->Call(1, nullptr, nullptr);
    return status;
}

} // namespace

void AddFormatsCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto* cmd = app.add_subcommand("formats", "print what an importer registers");
    auto* path = cmd->add_option("plugin", "importer library (default: the one beside importhost)");
    cmd->callback([&ctx, &run, path] {
        if (path->count()) ctx.pluginPath = path->as<std::string>();
        run = [&ctx] { return RunFormats(ctx); };
    });
}
