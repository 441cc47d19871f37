#pragma once
#include "Json.h"
#include "StreamFormat.h"
#include "hostlib/ClipSession.h"
#include "hostlib/importer/HeaderPeek.h"
#include "hostlib/importer/DialogAnswers.h"

#include <optional>
#include <string>
#include <vector>

// Everything `importhost info` tells about one clip file.
struct ClipReport {
    std::string path;
    std::string error;  // set when the file could not be opened as a clip
    std::optional<hostlib::importer::HeaderFacts> header;
    int32_t openResult = -1;  // -1: the importer was not asked (the host refused the file)
    int32_t clipInfoResult = -1;
    int32_t width = 0, height = 0;
    std::optional<std::pair<uint32_t, uint32_t>> pixelAspect;
    std::optional<std::string> timecode;
    bool timecodeValid = false;  // every digit a decimal digit (the header's are BCD)
    uint32_t timecodeValue = 0;  // raw, for continuity checks
    int32_t rate = 0, scale = 0;
    std::vector<uint8_t> settings;
    std::string settingsPath;
    hostlib::ClipSession::Settings settingsState = hostlib::ClipSession::Settings::Missing;
    std::string settingsMessage;
    int32_t frameResult = -1;  // selector 47, when the frame was checked
    std::vector<uint32_t> layouts;  // selector 27 under the clip's settings, preferred first; empty when not decodable

    bool Ok() const { return error.empty(); }
    // The rate of the clip's raw stream (convert CLIP -).
    StreamRate Rate() const;
};

struct InspectOptions {
    std::string settingsPath;   // empty: the clip's own settings file
    bool decodeFrame = false;   // also request the frame, to find damaged data
};

// Opens the clip as a host does (selectors 39, 37, 45, 52, then 8 and 9).
ClipReport InspectClip(std::shared_ptr<hostlib::Plugin> plugin, const std::string& path,
                       const InspectOptions& options = {});

// The settings as the importer's dialog shows them, through answers.
void PrintClipReport(const ClipReport& r, hostlib::importer::DialogAnswers& answers);
// The format, bit depth and frame size lines of the report.
void PrintClipKind(const ClipReport& r);
// "none stored", "stored", "damaged", ...
const char* SettingsStateText(hostlib::ClipSession::Settings state);
Json ClipReportToJson(const ClipReport& r, hostlib::importer::DialogAnswers& answers);
// The fields of a clip's JSON that describe its file and frame, not its
// settings, put into json (a shot's carries those of its first frame, with
// the raw stream of the whole shot: streamAlpha).
void PutClipFields(Json& json, const ClipReport& r, std::optional<bool> streamAlpha = std::nullopt);
// The clip's header gives alpha, so its images and raw frames carry it.
bool ClipHasAlpha(const ClipReport& r);
// The settings fields of a clip's JSON.
void PutSettingsFields(Json& json, const ClipReport& r, const std::string& settingsPath,
                       hostlib::importer::DialogAnswers& answers);
// Why a clip that opened cannot be used as it stands: the importer refuses it
// or its frame, or its stored settings are damaged; empty when it can.
std::string ClipProblem(const ClipReport& r);
// One line naming the file and the reason, for a clip that failed.
std::string ClipFailureLine(const ClipReport& r);
