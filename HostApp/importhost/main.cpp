// importhost: a host application for importer plug-ins. It loads an
// importer, opens clips through it and shows and converts what it delivers.
#include "Commands.h"

#include "hostlib/HostServices.h"
#include "hostlib/Records.h"

#include <fmt/core.h>
#include <cstdio>

std::string AppContext::PluginPath() const { return pluginPath.empty() ? hostlib::DefaultPluginPath() : pluginPath; }

std::shared_ptr<hostlib::Plugin> AppContext::LoadPlugin() const {
    std::string error;
    const std::string path = PluginPath();
    auto plugin = hostlib::Plugin::Load(path, error);
    if (!plugin) {
        fmt::print(stderr, "importhost: cannot load the importer {}: {}\n", path, error);
        return nullptr;
    }
    hostlib::StartupRecord startup;
    plugin->Call(0, startup.data(), nullptr);
    return plugin;
}

int main(int argc, char** argv) {
    CLI::App app{"importhost - opens still-image clips through an importer plug-in, shows what it delivers and "
                 "converts frames to PNG and EXR"};
    app.set_version_flag("--version", std::string("importhost ") + IMPORTHOST_VERSION);
    app.require_subcommand(1);
    AppContext ctx;
    app.add_option("--plugin", ctx.pluginPath, "importer library to load (default: the one beside importhost)");

    CommandRunner run;
    AddFormatsCommand(app, ctx, run);
    AddInfoCommand(app, ctx, run);
    AddConvertCommand(app, ctx, run);
    AddBenchCommand(app, ctx, run);
    AddSettingsCommand(app, ctx, run);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        fmt::print(stderr, "importhost: {}\nusage: importhost [--plugin PATH] COMMAND [ARGS...]; see importhost --help\n",
                   e.what());
        return 2;
    }
    return run ? run() : 2;
}
