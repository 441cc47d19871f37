// importhost: a host application for importer plug-ins. It loads an
// importer, opens clips through it and shows and converts what it delivers.
#include "Commands.h"
#include "farm/FarmCommand.h"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Tells of a failed write on stderr if it still takes one; never throws.
void ReportWriteFailure(const char* stream, int error) {
    std::string text = std::string("importhost: cannot write to ") + stream + ": " + std::strerror(error) + "\n";
    (void)!::write(STDERR_FILENO, text.data(), text.size());
}

// A command whose output cannot be written (a full disk, a closed stream)
// fails with status 1 instead of aborting or reporting success.
int RunAndFlush(const CommandRunner& run) {
    int status = kExitFailed;
    try {
        status = run();
    } catch (const std::system_error& e) {
        ReportWriteFailure("an output stream", e.code().value());
        return kExitFailed;
    }
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        ReportWriteFailure("standard output", errno ? errno : EIO);
        return kExitFailed;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) return kExitFailed;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"importhost - opens still-image clips through an importer plug-in, shows what it delivers and "
                 "converts frames to PNG, EXR or raw frames for a pipe",
                 "importhost"};
    app.require_subcommand(0, 1);  // none is reported below, after unknown options are
    app.fallthrough();             // --plugin also after the command
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.get_formatter()->label("SUBCOMMANDS", "COMMANDS");
    app.get_formatter()->label("Subcommands", "Commands");
    app.footer(kExitStatusHelp);
    AppContext ctx;
    bool version = false;
    app.add_flag("--version", version, "print the versions of importhost, the importer and the libraries, and exit");
    app.add_option("--plugin", ctx.pluginPath, "importer library to load (default: the one beside importhost)");

    CommandRunner run;
    AddFormatsCommand(app, ctx, run);
    AddInfoCommand(app, ctx, run);
    AddConvertCommand(app, ctx, run);
    AddBenchCommand(app, ctx, run);
    AddSettingsCommand(app, ctx, run);
    AddFarmCommand(app, ctx, run);
    for (CLI::App* sub : app.get_subcommands({}))
        if (sub->get_footer().empty()) sub->footer(kExitStatusHelp);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The usage shown is that of the command the error is in.
        const CLI::App* command = &app;
        while (!command->get_subcommands().empty()) command = command->get_subcommands().back();
        return UsageError(*command, ParseErrorText(e, *command));
    }
    if (version) {
        fmt::print("{}", VersionText(ctx));
        return kExitDone;
    }
    if (!run) {
        std::vector<std::string> names;
        for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
        return UsageError(app, fmt::format("a command is required: {}", fmt::join(names, ", ")));
    }
    return RunAndFlush(run);
}
