#pragma once
#include <string>
#include <vector>

namespace farm {

// What a task checks before it converts: every frame of its runs takes its
// settings from a record that was known at submission, so a frame that gained
// a record of its own since then (or a shot whose lowest frame changed) is
// noticed before any frame is converted.
struct RecordCheckArgs {
    std::string shot;
    std::vector<std::string> runs;   // as --frames takes them
    std::vector<std::string> known;  // the record paths at submission
};

// 0 all known; 1 with the first unknown record's path on standard output;
// 2 for a shot or range that cannot be read.
int RunRecordCheck(const RecordCheckArgs& a);

} // namespace farm
