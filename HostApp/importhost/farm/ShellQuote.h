#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace farm {

// One word for a POSIX shell that stands for exactly these bytes: left as it
// is when it holds only characters no shell treats specially, otherwise in
// single quotes (a quote inside as '\'').
std::string ShellQuote(std::string_view text);

// Words joined by spaces, each quoted.
std::string ShellCommandLine(const std::vector<std::string>& words);

// Text from a log or a file name fit for one terminal line: control
// characters shown as '?', at most maxBytes long.
std::string Printable(std::string_view text, std::size_t maxBytes = 400);

} // namespace farm
