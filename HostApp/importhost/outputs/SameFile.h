#pragma once
#include <string>

// Whether both names lead to one file that is there (links followed): a
// command never writes over its own input this way, whatever the spelling.
bool SameFile(const std::string& a, const std::string& b);
