#pragma once
#include "CommandLine.h"
#include "hostlib/Plugin.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>

// What every importhost command shares: the plug-in to load.
struct AppContext {
    std::string pluginPath;  // empty: the one built beside importhost

    std::string PluginPath() const;
    // Loads the plug-in and runs its start-up; null after printing why not.
    std::shared_ptr<hostlib::Plugin> LoadPlugin() const;
};

// The command's exit status (CommandLine.h).
using CommandRunner = std::function<int()>;

// Each command adds its subcommand and, when it is chosen, sets run.
void AddFormatsCommand(CLI::App& app, AppContext& ctx, CommandRunner& run);
void AddInfoCommand(CLI::App& app, AppContext& ctx, CommandRunner& run);
void AddConvertCommand(CLI::App& app, AppContext& ctx, CommandRunner& run);
void AddBenchCommand(CLI::App& app, AppContext& ctx, CommandRunner& run);
void AddSettingsCommand(CLI::App& app, AppContext& ctx, CommandRunner& run);

// importhost --version.
std::string VersionText(const AppContext& ctx);
