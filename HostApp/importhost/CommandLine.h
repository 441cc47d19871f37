#pragma once
#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Exit status, the same for every command.
inline constexpr int kExitDone = 0;         // all done
inline constexpr int kExitFailed = 1;       // some clip, frame or file failed or was refused
inline constexpr int kExitUsage = 2;        // wrong before any clip is opened: options, values, names
inline constexpr int kExitInterrupted = 130;  // Ctrl-C, as a shell reports it

// The exit statuses in words, for --help.
extern const char* const kExitStatusHelp;

// Option checks whose messages name the option and give the allowed values
// in words: "--threads must be 0 or more, not -3".
CLI::Validator WholeNumberAtLeast(const std::string& option, int64_t least);
// Seconds, whole or not, from 0.
CLI::Validator SecondsAtLeastZero(const std::string& option);
// A TCP port, 0 to 65535, in decimal digits only (leading zeros allowed:
// 08080 is 8080, never octal, and no 0x50 or 1e3); rewrites the text to the
// plain number.
CLI::Validator PortNumber(const std::string& option);
CLI::Validator OneOf(const std::string& option, const std::vector<std::string>& values);
// --preset: one of the importer's presets, by its item name.
CLI::Validator PresetChoice();

// The usage line of a command ("Usage: importhost info [OPTIONS] FILE...")
// and where its help is.
std::string UsageOf(const CLI::App& command);

// A CLI11 parse error in importhost's words: unknown options and commands
// named as such, no library phrasing.
std::string ParseErrorText(const CLI::ParseError& error, const CLI::App& command);

// Prints "importhost: message" and the command's usage to standard error;
// answers kExitUsage.
int UsageError(const CLI::App& command, const std::string& message);
