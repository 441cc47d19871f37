#pragma once
// The command line of the project's own tools (pack_resources, make_samples,
// make_frames, the bench programs): --help, and anything they do not take
// refused as a usage error before they touch a file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

// Parses into app's options: nullopt to go on, else the exit status, 0 after
// the help, 2 after saying what is wrong (an argument it does not take
// first, before a missing one).
inline std::optional<int> ParseToolCommandLine(CLI::App& app, int argc, char** argv) {
    const auto refuse = [&app](const std::string& why) {
        std::fprintf(stderr, "%s: %s\nRun '%s --help' for more.\n", app.get_name().c_str(), why.c_str(),
                     app.get_name().c_str());
        return 2;
    };
    const auto unexpected = [&app] {
        std::string text;
        for (const std::string& arg : app.remaining()) text += (text.empty() ? "" : ", ") + arg;
        return text.empty() ? text : "unexpected arguments: " + text;
    };
    app.allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string extras = unexpected();
        return refuse(extras.empty() ? e.what() : extras);
    }
    if (const std::string extras = unexpected(); !extras.empty()) return refuse(extras);
    return std::nullopt;
}
