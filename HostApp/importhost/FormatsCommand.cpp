// importhost formats: what an importer registers, read from its file and
// asked through the format-description selector.
#include "Commands.h"
#include "Json.h"

#include "hostlib/FormatInfo.h"
#include "protocol/Selectors.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

namespace {

struct FormatsArgs {
    std::string plugin;
    bool json = false;
};

std::vector<std::string> Texts(const std::vector<std::string>& v) {
    std::vector<std::string> out;
    for (const auto& s : v) out.push_back(JsonText(s));
    return out;
}

int RunFormats(const AppContext& ctx, const FormatsArgs& a) {
    const std::string path = ctx.PluginPath();
    int status = kExitDone;
    Json json = Json::object();
    PutName(json, "importer", path);

    std::string error;
    if (auto res = hostlib::ResourcesFromFile(path, error)) {
        if (a.json) {
            Json version = Json::object();
            for (const auto& [key, value] : res->version) version[JsonText(key)] = JsonText(value);
            json["resources"] = Json{{"pluginKind", JsonText(res->pluginKind)},
                                     {"fileType", JsonText(res->fileType)},
                                     {"extensions", Texts(res->extensions)},
                                     {"version", std::move(version)}};
        } else {
            fmt::print("Importer {}\n", path);
            fmt::print("From the file's resources:\n");
            fmt::print("  plug-in kind   {}\n", res->pluginKind);
            fmt::print("  file type      {}\n", res->fileType);
            fmt::print("  extensions     {}\n", fmt::join(res->extensions, ", "));
            for (const auto& [key, value] : res->version) fmt::print("  {:<16} {}\n", key, value);
        }
    } else {
        fmt::print(stderr, "importhost: {}: cannot read the resources: {}\n", path, error);
        if (!a.json) fmt::print("Importer {}\n", path);
        json["resources"] = nullptr;
        status = kExitFailed;
    }

    auto plugin = ctx.LoadPlugin();
    if (!plugin) return kExitFailed;
    int32_t result = 0;
    if (auto info = hostlib::DescribeFormat(*plugin, result)) {
        if (a.json) {
            json["format"] = Json{{"displayName", JsonText(info->displayName)},
                                  {"shortName", JsonText(info->shortName)},
                                  {"extensions", Texts(info->extensions)},
                                  {"formatCode", fmt::format("0x{:08X}", info->formatCode)},
                                  {"flags", fmt::format("0x{:04X}", info->flags)}};
        } else {
            fmt::print("From the importer (format description):\n");
            fmt::print("  display name   {}\n", info->displayName);
            fmt::print("  short name     {}\n", info->shortName);
            fmt::print("  extensions     {}\n", fmt::join(info->extensions, ", "));
            fmt::print("  format code    0x{:08X}\n", info->formatCode);
            fmt::print("  flags          0x{:04X}\n", info->flags);
        }
    } else {
        fmt::print(stderr, "importhost: {}: the importer describes no format (answer {})\n", path, result);
        json["format"] = nullptr;
        status = kExitFailed;
    }
    plugin->Call(SEL_SHUTDOWN, nullptr, nullptr);
    if (a.json) fmt::print("{}\n", JsonLine(json));
    return status;
}

} // namespace

void AddFormatsCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto a = std::make_shared<FormatsArgs>();
    auto* cmd = app.add_subcommand("formats", "print what an importer registers");
    cmd->add_option("PLUGIN", a->plugin, "importer library (default: the one beside importhost)");
    cmd->add_flag("--json", a->json, "print it as one JSON object");
    cmd->callback([&ctx, &run, a] {
        if (!a->plugin.empty()) ctx.pluginPath = a->plugin;
        run = [&ctx, a] { return RunFormats(ctx, *a); };
    });
}
