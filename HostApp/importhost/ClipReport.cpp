#include "ClipReport.h"

#include "SettingsText.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ResultText.h"

#include <cstring>
#include <fmt/core.h>

namespace {

std::string ClipAnswerMeaning(int32_t r) { return r == 0 ? "can be decoded" : hostlib::ResultText(r); }

std::string Packing(const hostlib::HeaderFacts& h) {
    if (h.bitDepth != 10) return "";
    return h.packed ? "packed" : "filled";
}

} // namespace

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
    r.header = hostlib::PeekHeader(path, why);
    auto session = hostlib::OpenClipSession(std::move(plugin), path, options.settingsPath);
    r.openResult = session.openResult;
    r.settingsPath = session.settingsPath;
    r.settingsState = session.settings;
    r.settingsMessage = session.settingsMessage;
    if (!session.Opened()) {
        r.error = r.openResult == 29 && !why.empty() ? why : hostlib::ResultText(r.openResult);
        return r;
    }
    r.clipInfoResult = session.clipInfoResult;
    if (r.clipInfoResult != 37) {
        const uint32_t h = session.info.Get<uint32_t>(34), v = session.info.Get<uint32_t>(38);
        if (h != 0) r.pixelAspect = std::make_pair(h, v);
    }
    session.clip->GetFrameSize(r.width, r.height);
    hostlib::TimecodeRecord tc;
    if (session.clip->GetTimecode(tc) == 0) {
        const char* text = reinterpret_cast<const char*>(tc.bytes.data() + 16);
        r.timecode = std::string(text, strnlen(text, 18));
        r.rate = tc.Get<int32_t>(34);
        r.scale = tc.Get<int32_t>(38);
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

std::string ClipFailureLine(const ClipReport& r) { return fmt::format("importhost: {}: {}", r.path, r.error); }

void PrintClipReport(const ClipReport& r) {
    fmt::print("{}\n", r.path);
    if (r.header) {
        fmt::print("  format          {}, {}\n", r.header->format, r.header->bigEndian ? "big-endian" : "little-endian");
        std::string packing = Packing(*r.header);
        fmt::print("  bit depth       {}{}\n", r.header->bitDepth, packing.empty() ? "" : ", " + packing);
    }
    fmt::print("  frame size      {} x {}\n", r.width, r.height);
    fmt::print("  importer says   {} ({})\n", r.clipInfoResult, ClipAnswerMeaning(r.clipInfoResult));
    if (r.pixelAspect) fmt::print("  pixel aspect    {}:{}\n", r.pixelAspect->first, r.pixelAspect->second);
    else fmt::print("  pixel aspect    not given (square)\n");
    if (r.clipInfoResult == 0) fmt::print("  layouts         {}\n", hostlib::LayoutNames(r.layouts));
    if (r.timecode) {
        if (r.scale != 0 && r.rate != 0)
            fmt::print("  time code       {} at {}/{} ({:.3f} fps)\n", *r.timecode, r.rate, r.scale,
                       static_cast<double>(r.rate) / r.scale);
        else if (r.header && r.header->frameRate > 0)
            fmt::print("  time code       {} at {:.3f} fps (the file's rate; the importer names no rate for it)\n",
                       *r.timecode, r.header->frameRate);
        else
            fmt::print("  time code       {} (no frame rate)\n", *r.timecode);
    } else {
        fmt::print("  time code       none\n");
    }
    if (!r.settings.empty()) fmt::print("  settings        {}\n", DescribeSettings(r.settings));
    fmt::print("  settings file   {} ({})\n", r.settingsPath,
               r.settingsState == hostlib::ClipSession::Settings::Missing
                   ? "none stored; the importer's defaults for this run"
                   : SettingsStateText(r.settingsState));
    if (r.settingsState == hostlib::ClipSession::Settings::Damaged)
        fmt::print("  warning         the stored settings are damaged ({}); left as they are "
                   "(settings --reset replaces them)\n", r.settingsMessage);
}

void ClipReportToJson(Json& j, const ClipReport& r) {
    j.BeginObject().Key("file").String(r.path);
    if (!r.Ok()) {
        j.Key("error").String(r.error).Key("openResult").Int(r.openResult).EndObject();
        return;
    }
    if (r.header) {
        j.Key("format").String(r.header->format)
            .Key("byteOrder").String(r.header->bigEndian ? "big-endian" : "little-endian")
            .Key("bitDepth").Int(r.header->bitDepth)
            .Key("packed").Bool(r.header->packed)
            .Key("frameRate").Number(r.header->frameRate);
    }
    j.Key("width").Int(r.width).Key("height").Int(r.height);
    j.Key("clipInfo").BeginObject().Key("result").Int(r.clipInfoResult).Key("meaning").String(ClipAnswerMeaning(r.clipInfoResult)).EndObject();
    j.Key("pixelAspect");
    if (r.pixelAspect) j.BeginArray().Int(r.pixelAspect->first).Int(r.pixelAspect->second).EndArray();
    else j.Null();
    j.Key("layouts").BeginArray();
    for (uint32_t layout : r.layouts) j.String(hostlib::LayoutName(layout));
    j.EndArray();
    j.Key("timecode");
    if (r.timecode) j.BeginObject().Key("text").String(*r.timecode).Key("rate").Int(r.rate).Key("scale").Int(r.scale).EndObject();
    else j.Null();
    j.Key("settings");
    if (r.settings.empty()) j.Null();
    else SettingsToJson(j, r.settings);
    j.Key("settingsFile").String(r.settingsPath).Key("settingsState").String(SettingsStateText(r.settingsState));
    if (!r.settingsMessage.empty()) j.Key("settingsMessage").String(r.settingsMessage);
    j.EndObject();
}
