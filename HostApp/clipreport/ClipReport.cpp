#include "ClipReport.h"

#include "DecodeRefusal.h"
#include "ElementReport.h"
#include "SettingsText.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/OfferedLayouts.h"
#include "hostlib/ResultText.h"
#include "hostlib/importer/ClipOpening.h"
#include "protocol/ResultCodes.h"

#include <algorithm>
#include <cstring>
#include <fmt/core.h>
#include <fmt/ranges.h>

namespace {

std::string ClipAnswerMeaning(int32_t r) { return r == 0 ? "can be decoded" : hostlib::ResultText(r); }

std::string Packing(const hostlib::importer::HeaderFacts& h) {
    if (h.bitDepth != 10 && h.bitDepth != 12) return "";
    return h.packed ? "packed" : "filled";
}

// The importer writes each BCD digit as '0' plus its value; a nibble of 10
// to 15 (bytes that are no time code) gives ':' to '?'.
bool DecimalDigits(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i % 3 != 2 && (text[i] < '0' || text[i] > '9')) return false;
    return text.size() == 11;
}

bool Decodable(const ClipReport& r) { return r.Ok() && r.clipInfoResult == 0 && r.width > 0 && r.height > 0; }


// Why the header has no industry section, for a header that has none.
std::string NoIndustrySection(const hostlib::importer::HeaderFacts& h) {
    if (h.fileSize < 2048) return fmt::format("the file ends at byte {}", h.fileSize);
    if (h.imageOffset < 2048) return fmt::format("the image data start at byte {}", h.imageOffset);
    return "its size in the header is 0";
}

// How the header says the stored rows and pixels run; the two formats number
// the eight ways differently.
std::string OrientationName(const hostlib::importer::HeaderFacts& h, int code) {
    static constexpr const char* kDpx[] = {
        "left to right, top to bottom", "right to left, top to bottom", "left to right, bottom to top",
        "right to left, bottom to top", "top to bottom, left to right", "top to bottom, right to left",
        "bottom to top, left to right", "bottom to top, right to left"};
    static constexpr const char* kCineon[] = {
        "left to right, top to bottom", "left to right, bottom to top", "right to left, top to bottom",
        "right to left, bottom to top", "top to bottom, left to right", "top to bottom, right to left",
        "bottom to top, left to right", "bottom to top, right to left"};
    const bool undefined = h.format == "Cineon" ? code == 0xFF : code == 0xFFFF;
    if (undefined) return "undefined";
    if (code < 0 || code > 7) return "not a known orientation";
    return (h.format == "Cineon" ? kCineon : kDpx)[code];
}

// Frames come as the file stores them: the importer turns no picture.
bool DeliveredAsStored(int code) { return code != 0; }

void PrintOrientation(const hostlib::importer::HeaderFacts& h) {
    if (!h.orientation) return;
    const int code = *h.orientation;
    fmt::print("  orientation     {} ({}{})\n", code, OrientationName(h, code),
               DeliveredAsStored(code) ? ": delivered as stored" : "");
}

} // namespace

StreamRate ClipReport::Rate() const { return StreamRateOf(rate, scale, header ? header->frameRate : 0.0); }

const char* SettingsStateText(hostlib::ClipSession::Settings s) {
    switch (s) {
    case hostlib::ClipSession::Settings::Missing: return "none stored";
    case hostlib::ClipSession::Settings::Loaded: return "stored";
    case hostlib::ClipSession::Settings::Damaged: return "damaged";
    case hostlib::ClipSession::Settings::Saved: return "saved";
    case hostlib::ClipSession::Settings::NotSaved: return "not saved";
    }
    return "";
}

ClipReport InspectClip(std::shared_ptr<hostlib::Plugin> plugin, const std::string& path,
                       const InspectOptions& options) {
    ClipReport r;
    r.path = path;
    std::string why;
    r.header = hostlib::importer::PeekHeader(path, why);
    auto session = hostlib::importer::OpenClipSession(std::move(plugin), path, options.settingsPath);
    r.openResult = session.openResult;
    r.settingsPath = session.settingsPath;
    r.settingsState = session.settings;
    r.settingsMessage = session.settingsMessage;
    if (!session.Opened()) {
        r.error = !session.openMessage.empty()                            ? session.openMessage
                  : r.openResult == RES_UNRECOGNISED_FILE && !why.empty() ? why
                                                                          : hostlib::ResultText(r.openResult);
        return r;
    }
    r.clipInfoResult = session.clipInfoResult;
    if (r.clipInfoResult != RES_BAD_SETTINGS) {
        const uint32_t h = session.info.Get(hostrec::clipinfo::aspectHorizontal);
        const uint32_t v = session.info.Get(hostrec::clipinfo::aspectVertical);
        if (h != 0) r.pixelAspect = std::make_pair(h, v);
    }
    session.clip->GetFrameSize(r.width, r.height);
    hostlib::TimecodeRecord tc;
    if (session.clip->GetTimecode(tc) == 0) {
        r.timecode = hostlib::TimecodeText(tc);
        r.timecodeValid = DecimalDigits(*r.timecode);
        r.rate = tc.Get(hostrec::timecode::rate0);
        r.scale = tc.Get(hostrec::timecode::scale0);
    }
    r.settings = session.clip->SettingsBytes();
    if (r.clipInfoResult == 0) r.layouts = hostlib::OfferedLayouts(*session.clip, session.clip->Settings());
    if (options.decodeFrame && r.clipInfoResult == 0) {
        uint32_t layout = 0;
        session.clip->ChoosePixelFormat(0, layout);
        hostlib::FramePtr frame;
        r.frameResult = session.clip->GetSourceFrame(layout, frame);
    }
    session.clip->Close();
    return r;
}

std::string ClipProblem(const ClipReport& r) {
    if (r.settingsState == hostlib::ClipSession::Settings::Damaged)
        return fmt::format("the stored settings {} are damaged ({})", r.settingsPath, r.settingsMessage);
    if (r.clipInfoResult != 0)
        return "the importer cannot decode it: " + DecodeRefusal(r.clipInfoResult, r.header);
    if (r.frameResult > 0)
        return fmt::format("its frame cannot be decoded: {} (code {})", hostlib::ResultText(r.frameResult),
                           r.frameResult);
    return {};
}

std::string ClipFailureLine(const ClipReport& r) { return fmt::format("importhost: {}: {}", r.path, r.error); }

void PrintClipKind(const ClipReport& r) {
    if (r.header) {
        fmt::print("  format          {}, {}\n", r.header->format, r.header->bigEndian ? "big-endian" : "little-endian");
        std::string packing = Packing(*r.header);
        fmt::print("  bit depth       {}{}\n", r.header->bitDepth, packing.empty() ? "" : ", " + packing);
        PrintElementLines(*r.header);
    }
    fmt::print("  frame size      {} x {}\n", r.width, r.height);
    if (r.header) PrintOrientation(*r.header);
}

void PrintClipReport(const ClipReport& r, hostlib::importer::DialogAnswers& answers) {
    fmt::print("{}\n", r.path);
    PrintClipKind(r);
    fmt::print("  importer says   {} ({})\n", r.clipInfoResult, ClipAnswerMeaning(r.clipInfoResult));
    if (const std::string field = RefusedField(r.clipInfoResult, r.header); !field.empty()) fmt::print("  not read        {}\n", field);
    if (r.pixelAspect) fmt::print("  pixel aspect    {}:{}\n", r.pixelAspect->first, r.pixelAspect->second);
    else fmt::print("  pixel aspect    not given (square)\n");
    if (r.clipInfoResult == 0) fmt::print("  layouts         {}\n", hostlib::LayoutNames(r.layouts));
    if (r.frameResult > 0)
        fmt::print("  frame           {} ({})\n", r.frameResult, hostlib::ResultText(r.frameResult));
    if (r.header && !r.header->industrySection)
        fmt::print("  industry header none ({}): time code and frame rate are not in the header\n",
                   NoIndustrySection(*r.header));
    if (r.timecode && !r.timecodeValid) {
        fmt::print("  time code       not a valid time code (its digits read {})\n", *r.timecode);
    } else if (r.timecode) {
        if (r.scale != 0 && r.rate != 0)
            fmt::print("  time code       {} at {}/{} ({:.3f} fps)\n", *r.timecode, r.rate, r.scale,
                       static_cast<double>(r.rate) / r.scale);
        else if (r.header && r.header->frameRate > 0)
            fmt::print("  time code       {} at {:.3f} fps (the file's rate; the importer names no rate for it)\n",
                       *r.timecode, r.header->frameRate);
        else
            fmt::print("  time code       {} (no frame rate)\n", *r.timecode);
    } else if (!r.header || r.header->format != "DPX" || r.header->timecodeField) {
        // A header without the field has said so in its industry line.
        fmt::print("  time code       none\n");
    }
    if (Decodable(r)) {
        const StreamRate rate = r.Rate();
        const bool alpha = ClipHasAlpha(r);
        fmt::print("  ffmpeg input    {}{} (for convert {} -; {})\n",
                   fmt::join(FfmpegInputArgs(hostlib::RawPixelsFor(16, false, alpha), r.width, r.height, rate), " "),
                   rate.assumed ? ", 24 fps assumed (the file names no rate)" : "", r.path, OtherRawPixels(alpha));
    }
    if (!r.settings.empty()) fmt::print("  settings        {}\n", DescribeSettings(answers, r.settings));
    fmt::print("  settings file   {} ({})\n", r.settingsPath,
               r.settingsState == hostlib::ClipSession::Settings::Missing
                   ? "none stored; the importer's defaults for this run"
                   : SettingsStateText(r.settingsState));
    if (r.settingsState == hostlib::ClipSession::Settings::Damaged)
        fmt::print("  warning         the stored settings are damaged ({}); left as they are "
                   "(settings --reset replaces them)\n", r.settingsMessage);
}

namespace {

// What the clip adds that a first reading of its JSON did not have: whether
// the header has an industry section, and the ffmpeg input of its stream.
void PutStreamFields(Json& j, const ClipReport& r, bool alpha) {
    if (r.header) j["industrySection"] = r.header->industrySection;
    if (!Decodable(r)) return;
    const StreamRate rate = r.Rate();
    const hostlib::RawPixels pixels = hostlib::RawPixelsFor(16, false, alpha);
    j["ffmpegInput"] = Json{{"pixFmt", hostlib::RawPixelsName(pixels)},
                            {"size", fmt::format("{}x{}", r.width, r.height)},
                            {"rate", rate.text},
                            {"rateAssumed", rate.assumed},
                            {"args", FfmpegInputArgs(pixels, r.width, r.height, rate)}};
}

} // namespace

bool ClipHasAlpha(const ClipReport& r) { return r.header && hostlib::importer::HasAlpha(*r.header); }

void PutClipFields(Json& j, const ClipReport& r, std::optional<bool> streamAlpha) {
    if (r.header) {
        j["format"] = r.header->format;
        j["byteOrder"] = r.header->bigEndian ? "big-endian" : "little-endian";
        j["bitDepth"] = r.header->bitDepth;
        j["packed"] = r.header->packed;
        j["frameRate"] = static_cast<double>(r.header->frameRate);
        PutElementFields(j, *r.header);
        if (const auto code = r.header->orientation)
            j["orientation"] = Json{{"code", *code},
                                    {"name", OrientationName(*r.header, *code)},
                                    {"deliveredAsStored", DeliveredAsStored(*code)}};
    }
    j["width"] = r.width;
    j["height"] = r.height;
    j["clipInfo"] = Json{{"result", r.clipInfoResult}, {"meaning", ClipAnswerMeaning(r.clipInfoResult)}};
    if (const std::string field = RefusedField(r.clipInfoResult, r.header); !field.empty()) j["clipInfo"]["notRead"] = JsonText(field);
    if (r.frameResult != -1)
        j["frame"] = Json{{"result", r.frameResult}, {"meaning", hostlib::ResultText(r.frameResult)}};
    j["pixelAspect"] = r.pixelAspect ? Json::array({r.pixelAspect->first, r.pixelAspect->second}) : Json(nullptr);
    Json layouts = Json::array();
    for (uint32_t layout : r.layouts) layouts.push_back(hostlib::LayoutName(layout));
    j["layouts"] = std::move(layouts);
    j["timecode"] = r.timecode ? Json{{"text", JsonText(*r.timecode)}, {"rate", r.rate}, {"scale", r.scale},
                                      {"valid", r.timecodeValid}}
                               : Json(nullptr);
    PutStreamFields(j, r, streamAlpha.value_or(ClipHasAlpha(r)));
}

void PutSettingsFields(Json& j, const ClipReport& r, const std::string& settingsPath,
                       hostlib::importer::DialogAnswers& answers) {
    j["settings"] = r.settings.empty() ? Json(nullptr) : SettingsToJson(answers, r.settings);
    PutName(j, "settingsFile", settingsPath);
    j["settingsState"] = SettingsStateText(r.settingsState);
    if (!r.settingsMessage.empty()) j["settingsMessage"] = JsonText(r.settingsMessage);
}

Json ClipReportToJson(const ClipReport& r, hostlib::importer::DialogAnswers& answers) {
    Json j = Json::object();
    PutName(j, "file", r.path);
    if (!r.Ok()) {
        j["error"] = JsonText(r.error);
        j["openResult"] = r.openResult;
        return j;
    }
    PutClipFields(j, r);
    PutSettingsFields(j, r, r.settingsPath, answers);
    return j;
}
