#include "FrameConversion.h"

#include "hostlib/FrameLayouts.h"
#include "hostlib/HostBlock.h"
#include "hostlib/ResultText.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <cstring>
#include <fmt/core.h>

namespace {

std::string Failure(const std::string& what, int32_t code) {
    return fmt::format("{}: {} (code {})", what, hostlib::ResultText(code), code);
}

// The layout to ask for: the one named, else the first the importer offers
// that the image format can hold, else the format's natural one.
uint32_t ChooseLayout(hostlib::Clip& clip, const void* prefs, hostlib::ImageKind kind) {
    for (int32_t index = 0; index < 8; ++index) {
        uint32_t layout = 0;
        if (clip.ChoosePixelFormat(index, layout, prefs) != 0) break;
        if (hostlib::LayoutSuits(kind, layout)) return layout;
    }
    return static_cast<uint32_t>(kind == hostlib::ImageKind::EXR ? hostlib::Layout::BGRA32F : hostlib::Layout::BGRA8U);
}

} // namespace

std::optional<int> PresetRowByName(const std::string& name) {
    static const char* const kNames[] = {"standard", "video", "full-range", "over-range"};
    for (int row = 0; row < 4; ++row)
        if (name == kNames[row]) return row;
    return std::nullopt;
}

ConversionResult ConvertFrame(std::shared_ptr<hostlib::Plugin> plugin, const std::string& input,
                              const std::string& output, const ConversionOptions& options,
                              const std::string& settingsPath, bool storeSettings) {
    ConversionResult result;
    const hostlib::ImageKind kind = hostlib::ImageKindFor(output);
    if (kind == hostlib::ImageKind::Unknown) {
        result.message = "the output name must end in .png or .exr";
        return result;
    }
    auto session = hostlib::OpenClipSession(std::move(plugin), input, settingsPath, storeSettings);
    if (!session.Opened()) {
        result.message = Failure("cannot open", session.openResult);
        return result;
    }
    if (session.clipInfoResult != 0) {
        result.message = Failure("cannot decode", session.clipInfoResult);
        return result;
    }

    // A preset applies to this run only: it goes into a copy of the record.
    hostlib::HostBlock runPrefs;
    const void* prefs = session.clip->Settings();
    if (!options.preset.empty()) {
        auto row = PresetRowByName(options.preset);
        if (!row || session.clip->SettingsSize() != sizeof(ImporterDPXPrefsRec)) {
            result.message = "cannot apply the preset " + options.preset;
            return result;
        }
        ImporterDPXPrefsRec rec;
        std::memcpy(&rec, session.clip->Settings(), sizeof rec);
        ApplyPreset(rec, *row);
        runPrefs = hostlib::MakeHostBlock(sizeof rec);
        std::memcpy(runPrefs.get(), &rec, sizeof rec);
        prefs = runPrefs.get();
    }

    uint32_t layout;
    if (!options.layout.empty()) {
        const auto* info = hostlib::FindLayout(options.layout);
        if (!info) {
            result.message = "unknown layout " + options.layout;
            return result;
        }
        layout = static_cast<uint32_t>(info->layout);
        if (!hostlib::LayoutSuits(kind, layout)) {
            result.message = fmt::format("a {} frame cannot be written as {}", options.layout,
                                         kind == hostlib::ImageKind::PNG ? "PNG" : "EXR");
            return result;
        }
    } else {
        layout = ChooseLayout(*session.clip, prefs, kind);
    }

    hostlib::FramePtr frame;
    if (const int32_t r = session.clip->GetSourceFrame(layout, prefs, frame); r != 0) {
        result.message = Failure("cannot decode the frame", r);
        return result;
    }
    session.clip->Close();
    std::string error;
    if (!hostlib::WriteImage(output, *frame, hostlib::ImageOptions{options.half}, error)) {
        result.message = fmt::format("cannot write {}: {}", output, error);
        return result;
    }
    result.ok = true;
    return result;
}
