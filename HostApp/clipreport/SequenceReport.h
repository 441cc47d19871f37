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
    std::vector<hostlib::SequenceFrame> frames;  // the files present
    std::vector<ClipReport> clips;  // one per frame present

    struct Difference {
        int64_t frame;
        std::string what;
    };
    struct TimecodeBreak {
        int64_t frame;
        std::string timecode, expected;
    };
    hostlib::SequenceSpan span;  // the shot's numbers; its missing runs are the numbers without a file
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
    std::size_t firstClip = 0;                // the first frame on disk; clips.size() when none
    bool alpha = false;  // a frame of the shot on disk has alpha: its images and raw frames are RGBA
    int timecodeFps = 0;
    bool timecodeChecked = false;

    // What fails a shot: missing, differing and damaged frames; a time-code
    // break is pointed out only.
    int64_t Failures() const {
        return span.MissingCount() + static_cast<int64_t>(differences.size() + failures.size());
    }
    int64_t Problems() const {
        return span.MissingCount() + static_cast<int64_t>(differences.size() + failures.size() + timecodeBreaks.size());
    }
};

// The settings named and shown as the importer's dialog shows them, through answers.
SequenceReport InspectSequence(std::shared_ptr<hostlib::Plugin> plugin, hostlib::importer::DialogAnswers& answers,
                               const std::string& name, const ShotInput& input, int threads);
void PrintSequenceReport(const SequenceReport& r, hostlib::importer::DialogAnswers& answers);
Json SequenceReportToJson(const SequenceReport& r, hostlib::importer::DialogAnswers& answers);
