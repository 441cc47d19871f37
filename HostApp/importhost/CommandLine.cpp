#include "CommandLine.h"

#include "hostlib/importer/DialogControls.h"

#include <algorithm>
#include <charconv>
#include <fmt/core.h>
#include <fmt/ranges.h>

const char* const kExitStatusHelp =
    "Exit status: 0 all done; 1 some clip, frame or file failed or was refused; 2 wrong before any clip was "
    "opened (an unknown option, a bad value or range, a bad output name, input and output the same file); "
    "130 interrupted by Ctrl-C. A convert stopped by SIGTERM ends by that signal once its frames in work are "
    "whole (a shell shows 143).";

CLI::Validator WholeNumberAtLeast(const std::string& option, int64_t least) {
    return CLI::Validator(
        [option, least](std::string& text) -> std::string {
            int64_t value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc::result_out_of_range && !text.empty() && text[0] != '-')
                return fmt::format("{} is too large ({})", option, text);
            if (ec != std::errc() || end != text.data() + text.size() || value < least)
                return fmt::format("{} must be a whole number of {} or more, not {}", option, least, text);
            if (value > INT32_MAX) return fmt::format("{} is too large ({})", option, text);
            return {};
        },
        fmt::format("{} or more", least));
}

CLI::Validator SecondsAtLeastZero(const std::string& option) {
    return CLI::Validator(
        [option](std::string& text) -> std::string {
            double value = -1;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size() || !(value >= 0) || value > 1e9)
                return fmt::format("{} takes seconds, a number of 0 or more, not {}", option, text);
            return {};
        },
        "0 or more");
}

CLI::Validator PortNumber(const std::string& option) {
    return CLI::Validator(
        [option](std::string& text) -> std::string {
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return fmt::format("{} takes a port in decimal digits, not {}", option, text);
            const std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
            if (text.size() - first > 5 || std::stoi(text.substr(first)) > 65535)
                return fmt::format("{} must be a port from 0 to 65535, not {}", option, text);
            text.erase(0, first);
            return {};
        },
        "0 to 65535");
}

CLI::Validator OneOf(const std::string& option, const std::vector<std::string>& values) {
    return CLI::Validator(
        [option, values](std::string& text) -> std::string {
            for (const auto& v : values)
                if (text == v) return {};
            return fmt::format("{} must be one of {}, not {}", option, fmt::join(values, "|"), text);
        },
        fmt::format("{}", fmt::join(values, "|")));
}

CLI::Validator PresetChoice() {
    namespace control = hostlib::importer::control;
    return OneOf("--preset", {std::begin(control::kPresets), std::end(control::kPresets)});
}

namespace {

// "importhost info", whatever argv[0] was.
std::string CommandPath(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* p = command.get_parent(); p; p = p->get_parent()) path = p->get_name() + " " + path;
    return path;
}

// "The following arguments were not expected: --bogus x" -> {"--bogus", "x"}
std::vector<std::string> UnexpectedArguments(const std::string& text) {
    std::vector<std::string> out;
    const auto colon = text.find(": ");
    if (colon == std::string::npos) return out;
    std::string rest = text.substr(colon + 2);
    for (std::size_t at = 0; at < rest.size();) {
        const auto space = rest.find(' ', at);
        const auto end = space == std::string::npos ? rest.size() : space;
        if (end > at) out.push_back(rest.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

} // namespace

std::string UsageOf(const CLI::App& command) {
    const std::string path = CommandPath(command);
    const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(command.get_formatter());
    const std::string usage = formatter ? formatter->make_usage(&command, path) : "Usage: " + path + "\n";
    return usage + fmt::format("Run '{} --help' for more.\n", path);
}

std::string ParseErrorText(const CLI::ParseError& error, const CLI::App& command) {
    const std::string text = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        std::vector<std::string> named;
        for (const auto& arg : UnexpectedArguments(text)) {
            if (arg.size() > 1 && arg[0] == '-') named.push_back("unknown option " + arg);
            else if (!command.get_parent()) named.push_back("unknown command " + arg);
            else named.push_back("unexpected argument " + arg);
        }
        if (!named.empty()) return fmt::format("{}", fmt::join(named, "; "));
    }
    // Our checks name the option themselves: "--threads: --threads must ..." loses its prefix.
    if (const auto colon = text.find(": "); colon != std::string::npos && colon > 0) {
        const std::string name = text.substr(0, colon);
        if (text.compare(colon + 2, name.size() + 1, name + " ") == 0) return text.substr(colon + 2);
    }
    return text;
}

int UsageError(const CLI::App& command, const std::string& message) {
    fmt::print(stderr, "importhost: {}\n{}", message, UsageOf(command));
    return kExitUsage;
}
