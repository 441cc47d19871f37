/*
 * Describes one clip through the importer and reads its frames through pooled sessions: a read
 * borrows an idle session or opens one, has it to itself, and hands it back for the next. One
 * mutex guards the two kept reports and the idle list; it is not held while a clip is inspected,
 * opened or decoded, so reads on several threads overlap. Reports are shared pointers to const
 * data, so a caller's stays valid when a reload puts another in its place.
 */
#include "ClipReader.h"

#include "ModuleHost.h"
#include "SettingsChoices.h"
#include "SettingsStore.h"

#include "hostlib/FrameLayouts.h"
#include "hostlib/OfferedLayouts.h"
#include "hostlib/ResultText.h"
#include "hostlib/importer/ClipOpening.h"
#include "protocol/ResultCodes.h"

#include <algorithm>
#include <fmt/core.h>
#include <thread>

namespace pyhost {
namespace {

// A clip that opened but cannot be read as it stands, as HostError.
void ThrowIfUnusable(const ClipReport& r) {
    // A negative openResult is not passed on as a code; the error then carries none.
    if (!r.Ok()) throw HostError(r.openResult >= 0 ? std::optional<int32_t>(r.openResult) : std::nullopt,
                                 r.path + ": " + r.error);
    const std::string problem = ClipProblem(r);
    if (problem.empty()) return;
    const bool damaged = r.settingsState == hostlib::ClipSession::Settings::Damaged;
    // Damaged settings come first, then a failed clip info, then the frame: with clipInfoResult 9
    // and frameResult 22 the error carries 9.
    const int32_t code = damaged ? RES_BAD_SETTINGS : r.clipInfoResult != 0 ? r.clipInfoResult : r.frameResult;
    throw HostError(code, r.path + ": " + problem);
}

} // namespace

ClipReader::ClipReader(std::string path, std::string settingsPath)
    : path_(std::move(path)), settingsPath_(std::move(settingsPath)) {
    // Comes before the importer is asked, so an unreadable file is told as a file error and not as
    // the importer's refusal.
    CheckReadable(path_);
    report_ = Inspect(false);
    ThrowIfUnusable(*report_);
}

ClipReader::~ClipReader() = default;

std::shared_ptr<const ClipReport> ClipReader::Inspect(bool decodeFrame) const {
    InspectOptions options;
    options.settingsPath = settingsPath_;
    options.decodeFrame = decodeFrame;
    return std::make_shared<const ClipReport>(InspectClip(Importer(), path_, options));
}

std::shared_ptr<const ClipReport> ClipReader::Report() const {
    std::lock_guard lock(mutex_);
    return report_;
}

std::shared_ptr<const ClipReport> ClipReader::FullReport() const {
    {
        std::lock_guard lock(mutex_);
        if (fullReport_) return fullReport_;
    }
    auto full = Inspect(true);
    // Two threads may both have decoded the frame by now. The first to store its report wins and
    // the other takes that one.
    std::lock_guard lock(mutex_);
    if (!fullReport_) fullReport_ = std::move(full);
    return fullReport_;
}

void ClipReader::Reload() {
    auto fresh = Inspect(false);
    // Checked before anything is replaced: when the clip has become unusable this throws and the
    // former reports stay.
    ThrowIfUnusable(*fresh);
    std::lock_guard lock(mutex_);
    report_ = std::move(fresh);
    fullReport_.reset();
}

void ClipReader::Close() {
    // Declared ahead of the lock, so it is destroyed after it: the sessions close once the mutex
    // is free again. Sessions lent out at that moment are not in the list and may return to it
    // later.
    std::vector<std::unique_ptr<hostlib::ClipSession>> closing;
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
}

std::vector<uint8_t> ClipReader::RecordFor(const std::string& preset, const std::vector<std::string>& sets) const {
    std::vector<uint8_t> record = Report()->settings;
    if (preset.empty() && sets.empty()) return record;
    if (sets.empty()) {
        // As convert's --preset: the preset put in whole.
        if (auto withPreset = Answers().RecordWithPreset(record, preset)) return *withPreset;
        throw UsageError("cannot apply the preset " + preset);
    }
    std::vector<hostlib::dialog::DialogAction> actions;
    std::string error;
    if (!SettingsActions(preset, sets, true, actions, error)) throw UsageError(error);
    const auto run = hostlib::dialog::RunScriptedSettingsDialog(*Importer(), record, std::move(actions));
    ThrowIfRefused(run, path_);
    return run.record;
}

std::unique_ptr<hostlib::ClipSession> ClipReader::Borrow() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto session = std::move(idle_.back());
            idle_.pop_back();
            return session;
        }
    }
    auto session = std::make_unique<hostlib::ClipSession>(hostlib::importer::OpenClipSession(Importer(), path_, settingsPath_));
    // The file may have been replaced since it was described.
    if (!session->Opened()) throw HostError(session->openResult, path_ + ": " + session->OpenFailure());
    if (session->clipInfoResult != 0)
        throw HostError(session->clipInfoResult,
                        fmt::format("{}: the importer cannot decode it: {} (code {})", path_,
                                    hostlib::ResultText(session->clipInfoResult), session->clipInfoResult));
    return session;
}

// A session that finds the list full is not moved from and closes with the parameter. The floor of
// one is for hardware_concurrency, which may answer 0.
void ClipReader::GiveBack(std::unique_ptr<hostlib::ClipSession> session) {
    std::lock_guard lock(mutex_);
    // As many as threads read at once, up to the machine's cores.
    if (idle_.size() < std::max(1u, std::thread::hardware_concurrency())) idle_.push_back(std::move(session));
}

std::vector<uint32_t> ClipReader::Offered(const std::vector<uint8_t>& record) {
    auto session = Borrow();
    auto offered = hostlib::OfferedLayouts(*session->clip, record.data());
    GiveBack(std::move(session));
    return offered;
}

hostlib::FramePtr ClipReader::Frame(std::optional<uint32_t> layout, const std::vector<uint8_t>& record) {
    auto session = Borrow();
    const std::vector<uint32_t> offered = hostlib::OfferedLayouts(*session->clip, record.data());
    if (!layout) {
        if (offered.empty()) throw HostError(std::nullopt, path_ + ": the importer offers no layout for the clip");
        layout = offered.front();
    } else if (std::find(offered.begin(), offered.end(), *layout) == offered.end()) {
        GiveBack(std::move(session));
        throw UsageError(fmt::format("the clip does not offer the layout {}; it offers {}",
                                     hostlib::LayoutName(*layout), hostlib::LayoutNames(offered)));
    }
    hostlib::FramePtr frame;
    const int32_t r = session->clip->GetSourceFrame(*layout, record.data(), frame);
    // Given back before the result is looked at, so a damaged frame does not cost the session.
    GiveBack(std::move(session));
    if (r != 0) {
        // A copy of the report with this read's result put in, so that ClipProblem words the
        // failure.
        ClipReport failed = *Report();
        failed.frameResult = r;
        throw HostError(r, path_ + ": " + ClipProblem(failed));
    }
    return frame;
}

} // namespace pyhost
