/*
 * Supplies what the web settings page shows beside the importer's dialog, and starts the page. For
 * the actions played so far, a snapshot finds the record that OK would store, or the reason there
 * is none; the preview and plot views then draw from that snapshot. The views share one state
 * object holding the open frame and the cached plots. Opening the page collects the clip's or
 * shot's frames, builds the views, starts listening, and only then prints the address.
 */
#include "SettingsPage.h"

#include "CurveView.h"
#include "HistogramView.h"
#include "PreviewView.h"
#include "ShotInput.h"
#include "hostlib/importer/ClipOpening.h"
#include "hostlib/importer/HeaderPeek.h"
#include "hostlib/dialog/SettingsDialogRun.h"
#include "hostlib/importer/DialogControls.h"
#include "orvui/controls/UI_NumberEdit.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <boost/make_shared.hpp>

#include <cmath>
#include <csignal>
#include <map>

namespace {

using hostlib::dialog::DialogAction;
using hostlib::dialog::WebViewState;

// NaN stands for a control that is missing or is not a number edit; the caller's finite test then
// leaves its mark out.
double ControlValue(orvui::ui::UI_Dialog& dialog, const char* id) {
    auto node = dialog.FindNode(id, true);
    auto* edit = dynamic_cast<orvui::controls::UI_NumberEdit*>(node.get());
    return edit ? edit->GetValue() : std::nan("");
}

// What the views keep between requests: the frame last opened (one: a shot
// scrubbed through keeps no file open per frame), the frames' histograms,
// the last curve.
struct PageState {
    SettingsPageInput input;
    int openFrame = -1;
    // Declared after input, so it is destroyed first, while input still holds the plugin.
    std::unique_ptr<hostlib::ClipSession> session;
    std::map<int, std::string> histograms;
    std::vector<uint8_t> curveRecord;
    std::string curve;

    // The frame argument is an index into framePaths and frameNames, not a frame number. The
    // pointer returned belongs to the session and is valid only until another frame is asked for.
    hostlib::Clip* ClipOf(int frame, std::string& error) {
        if (frame != openFrame || !session) {
            session.reset();  // closes the last frame before the next is opened
            openFrame = frame;
            session = std::make_unique<hostlib::ClipSession>(
                hostlib::importer::OpenClipSession(input.plugin, input.framePaths[static_cast<std::size_t>(frame)]));
        }
        // A session that failed to open is kept too, so asking for the same frame again repeats
        // the error without another attempt to open it.
        if (!session->Opened() || !session->clip || !session->clip->Settings()) {
            error = fmt::format("{}: {}", input.frameNames[static_cast<std::size_t>(frame)], session->OpenFailure());
            return nullptr;
        }
        return session->clip.get();
    }

    // Keyed by frame alone, because the histogram is read under the importer's defaults and does
    // not change with the record. A "null" result is cached as well.
    std::string Histogram(int frame) {
        if (auto it = histograms.find(frame); it != histograms.end()) return it->second;
        return histograms[frame] =
                   HistogramJson(input.plugin, input.framePaths[static_cast<std::size_t>(frame)], input.bitDepth);
    }

    std::string Curve(const std::vector<uint8_t>& record) {
        // The test for an empty curve matters on the first call: curveRecord starts empty and
        // would otherwise match an empty record with nothing computed yet.
        if (record == curveRecord && !curve.empty()) return curve;
        curveRecord = record;
        return curve = CurveJson(input.plugin, input.bitDepth, record);
    }
};

// The state the page shows for the actions played: the record OK would
// store now (the importer's own dialog, run on the opening record with the
// same actions, then OK), or why there is none, and the points' marks.
WebViewState Snapshot(const PageState& page, orvui::ui::UI_Dialog& dialog, const std::vector<DialogAction>& played) {
    // A copy takes the extra OK, so the caller's list of actions stays as played. Each snapshot
    // replays the whole list from the opening record: after actions A and B, the run is A, B, OK.
    auto actions = played;
    actions.push_back(DialogAction::PressOk());
    const auto run = hostlib::dialog::RunScriptedSettingsDialog(*page.input.plugin, page.input.record, actions);
    WebViewState s;
    // Values OK refuses give no record: nothing is drawn for them, so no
    // view shows other values than the fields.
    if (run.answer == 0 && run.ended == orvui::ui::DialogResult::kOk) {
        s.record = run.record;
    } else {
        // The fixed text at the end keeps blocked from being empty when there is no record; the
        // views test blocked, not the record, to decide whether to draw.
        s.blocked = !run.alert.empty() ? run.alert : !run.refusal.empty() ? run.refusal : "OK is refused";
        s.blockedControls = run.alertControls;
    }
    namespace control = hostlib::importer::control;
    // The marks come from the live dialog, not the replayed run, so they are set even when OK is
    // refused.
    for (auto [name, id] : {std::pair{"black", control::kInputBlack}, std::pair{"white", control::kInputWhite}})
        if (const double v = ControlValue(dialog, id); std::isfinite(v)) s.marks[name] = v;
    return s;
}

} // namespace

hostlib::dialog::WebViews MakeSettingsViews(const SettingsPageInput& input) {
    // Each view holds a shared pointer to the state, so it lives as long as any of them and
    // outlasts this function.
    auto page = std::make_shared<PageState>();
    page->input = input;
    hostlib::dialog::WebViews views;
    views.frameNames = input.frameNames;
    views.snapshot = [page](orvui::ui::UI_Dialog& dialog, const std::vector<DialogAction>& played) {
        return Snapshot(*page, dialog, played);
    };
    views.preview = [page](const WebViewState& s, int frame, int w, int h, bool alpha, std::string& png,
                           std::string& error) {
        if (!s.blocked.empty()) {
            error = s.blocked;
            return false;
        }
        hostlib::Clip* clip = page->ClipOf(frame, error);
        if (!clip) return false;
        const auto header = hostlib::importer::PeekHeader(page->input.framePaths[static_cast<std::size_t>(frame)], error);
        return header && PreviewPng(*clip, s.record, w, h, hostlib::importer::HasAlpha(*header), alpha, png, error);
    };
    views.plots = [page](const WebViewState& s, int frame) {
        const std::string curve =
            s.blocked.empty() ? page->Curve(s.record) : nlohmann::json{{"error", s.blocked}}.dump();
        // Both parts are JSON text already, so they are joined rather than parsed again. A blocked
        // record replaces only the curve with an error; the histogram is still sent.
        return R"({"curve":)" + curve + R"(,"histogram":)" + page->Histogram(frame) + "}";
    };
    return views;
}

boost::shared_ptr<hostlib::dialog::WebDialogSupplier>
OpenSettingsPage(const std::shared_ptr<hostlib::Plugin>& plugin, hostlib::ClipSession& session,
                 const std::string& subjectLabel, const std::string& argument,
                 std::vector<hostlib::dialog::DialogAction> opening, int port, bool open) {
    SettingsPageInput in;
    in.plugin = plugin;
    in.subjectLabel = subjectLabel;
    in.subjectName = argument;
    in.record = session.clip->SettingsBytes();
    std::string error;
    const auto header = hostlib::importer::PeekHeader(session.path, error);
    if (!header) {
        fmt::print(stderr, "importhost: {}: {}\n", session.path, error);
        return nullptr;
    }
    in.bitDepth = header->bitDepth;
    const ShotInput shot = ResolveShotInput(argument, {});
    if (shot.IsSequence()) {
        for (const auto& f : shot.frames) {
            // Missing frames are skipped in both lists, which keeps their indices in step: with
            // 1001 and 1003 present and 1002 missing, index 1 is "1003".
            if (!f.exists) continue;
            in.framePaths.push_back(f.path);
            in.frameNames.push_back(std::to_string(f.number));
        }
    }
    // Covers a single clip and also a sequence with no existing frames, so the page has at least
    // one frame to show.
    if (in.framePaths.empty()) {
        in.framePaths.push_back(session.path);
        in.frameNames.push_back(argument);
    }
    auto views = MakeSettingsViews(in);
    // Has to be set before the views are moved into the supplier below.
    views.opening = std::move(opening);
    auto web = boost::make_shared<hostlib::dialog::WebDialogSupplier>(std::move(views), in.subjectLabel,
                                                                     in.subjectName);
    if (!web->Listen(port, error)) {
        fmt::print(stderr, "importhost: {}\n", error);
        return nullptr;
    }
    // A reader of the address that closed the pipe (`url=$(... | head -1)`)
    // makes later writes fail, not end the run before its record is stored.
    std::signal(SIGPIPE, SIG_IGN);
    fmt::print("{}\n", web->Address());
    // Standard output to a pipe is normally buffered in full, so without the flush a script
    // waiting for the address might not get it while the page is running.
    std::fflush(stdout);
    if (open && !web->OpenInBrowser())
        fmt::print(stderr, "importhost: no desktop browser to open; open the address above\n");
    // Goes to standard error, like the other messages, so that standard output carries just the
    // address here.
    fmt::print(stderr, "{}: the settings dialog is served at the address above; Ctrl-C ends it, saving nothing\n",
               argument);
    return web;
}
