#pragma once
#include "ClipReport.h"
#include "Json.h"
#include "ShotInput.h"

#include <optional>
#include <string>
#include <vector>

// What `importhost info` tells about a shot: the range, what is missing,
// what differs from the first frame, what cannot be decoded, whether the
// time code runs on frame by frame, and the shot's settings.
struct SequenceReport {
    std::string name;
    std::vector<hostlib::SequenceFrame> frames;
    std::vector<ClipReport> clips;  // one per frame; empty path for a missing one

    struct Difference {
        int64_t frame;
        std::string what;
    };
    struct TimecodeBreak {
        int64_t frame;
        std::string timecode, expected;
    };
    std::vector<int64_t> missing;
    std::vector<Difference> differences;
    std::vector<Difference> failures;
    std::vector<TimecodeBreak> timecodeBreaks;
    // Frames that keep settings of their own: pointed out, not a problem.
    struct OwnSettings {
        int64_t frame;
        std::string name;  // the preset, "Custom", or why the file is damaged
        std::string file;
    };
    std::vector<OwnSettings> ownSettings;
    std::string settingsPath;                 // the shot's settings file
    std::optional<std::size_t> shotSettings;  // a frame read with the shot's settings, to show them
    int timecodeFps = 0;
    bool timecodeChecked = false;

    std::size_t Problems() const { return missing.size() + differences.size() + failures.size() + timecodeBreaks.size(); }
};

SequenceReport InspectSequence(std::shared_ptr<hostlib::Plugin> plugin, const std::string& name,
                               const ShotInput& input, int threads);
void PrintSequenceReport(const SequenceReport& r);
void SequenceReportToJson(Json& json, const SequenceReport& r);
