#pragma once
#include <string>
#include <vector>

// The files a conversion reads and writes, which its progress file must be
// none of: truncating one of them would destroy it, and progress text in the
// raw stream corrupts the frames.
struct RunFiles {
    std::vector<std::string> inputs;
    std::vector<std::string> settings;  // present or not: a progress file there would become a record
    std::vector<std::string> outputs;
    bool rawOnStandardOutput = false;
};

// Empty when `progress` is a file of its own; else what it is, in words
// ("the input c.dpx"). Files are compared by identity (links, other names
// of a folder), names that do not exist yet by folder and file name.
std::string ProgressClash(const std::string& progress, const RunFiles& files);
