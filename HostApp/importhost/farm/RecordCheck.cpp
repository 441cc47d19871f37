#include "RecordCheck.h"

#include "ShotInput.h"

#include <fmt/core.h>
#include <set>

namespace farm {

int RunRecordCheck(const RecordCheckArgs& a) {
    const std::set<std::string> known(a.known.begin(), a.known.end());
    for (const std::string& run : a.runs) {
        const ShotInput in = ResolveShotInput(a.shot, run);
        if (!in.error.empty()) {
            fmt::print(stderr, "importhost farm: {}\n", in.error);
            return 2;
        }
        for (std::size_t i = 0; i < in.frames.size(); ++i) {
            if (!in.frames[i].exists) continue;
            const std::string record = in.SettingsPathOf(i);
            if (!record.empty() && !known.count(record)) {
                fmt::print("{}", record);
                return 1;
            }
        }
    }
    return 0;
}

} // namespace farm
