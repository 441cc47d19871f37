// What every command shares: the importer to load and how it is loaded.
#include "Commands.h"

#include "hostlib/HostServices.h"
#include "hostlib/Records.h"
#include "protocol/Selectors.h"

#include <fmt/core.h>

// Settles the importer's path, taking hostlib's default when none was given, then loads it and
// sends SEL_STARTUP before handing it out. A failed load is told on stderr and gives null, which
// callers must check.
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
    plugin->Call(SEL_STARTUP, startup.data(), nullptr);
    return plugin;
}
