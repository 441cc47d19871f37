// importhost settings: a clip's settings in the "Cineon Settings" dialog,
// shown in the terminal or driven by options for batch use.
#include "Commands.h"
#include "SettingsChoices.h"
#include "SettingsText.h"
#include "ShotInput.h"
#include "lut/SettingsExport.h"
#include "web/SettingsPage.h"

#include "hostlib/ClipSession.h"
#include "hostlib/ResultText.h"
#include "hostlib/SettingsSidecar.h"
#include "hostlib/SidecarSnapshot.h"
#include "hostlib/dialog/ScriptedDialogSupplier.h"
#include "hostlib/dialog/SettingsDialogRun.h"
#include "hostlib/dialog/TerminalDialogSupplier.h"
#include "hostlib/importer/DialogAnswers.h"
#include "hostlib/importer/DialogControls.h"
#include "orvui/ui/UI_NodeManager.h"
#include "protocol/ResultCodes.h"

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstring>
#include <fmt/core.h>
#include <fmt/ranges.h>
#include <map>
#include <optional>

namespace {

using hostlib::dialog::DialogAction;
namespace control = hostlib::importer::control;

struct SettingsArgs {
    std::string clip;
    std::string preset;
    std::vector<std::string> sets;
    bool ok = false;
    bool show = false;
    bool reset = false;
    bool web = false;
    int port = 0;
    bool open = false;
    std::string exportLut;
    std::optional<double> wait;  // seconds to wait for another edit; none: as long as it takes
};

std::map<std::string, std::string> DialogHelp() {
    std::map<std::string, std::string> help = {
        {control::kPreset, "A named set of the settings below; changing any of them shows Custom."}};
    for (const auto& f : EditableFields()) help[f.control] = f.help;
    return help;
}

void PrintRecord(hostlib::importer::DialogAnswers& answers, const std::string& name, const hostlib::ClipSession& s) {
    fmt::print("{}\n  settings        {}\n  settings file   {}\n", name,
               DescribeSettings(answers, s.clip->SettingsBytes()), s.settingsPath);
}

// Saves unless the settings file is no longer what the edit read (see
// SidecarSnapshot): then the other edit's save stands.
int Store(hostlib::ClipSession& s, const hostlib::SidecarSnapshot& read, const char* since) {
    if (!(hostlib::TakeSidecarSnapshot(s.settingsPath) == read)) {
        fmt::print(stderr, "importhost: {}: the settings file {} changed since {}; nothing stored, so that change is "
                           "kept\n", s.path, s.settingsPath, since);
        return 1;
    }
    if (!hostlib::StoreClipSettings(s)) {
        fmt::print(stderr, "importhost: {}: the settings could not be saved: {}\n", s.path, s.settingsMessage);
        return 1;
    }
    return 0;
}

constexpr int kInterrupted = 130;  // as a shell reports a command ended by Ctrl-C

// The clip whose record the argument names: the clip itself, or for a shot
// the lowest-numbered frame on disk, beside which the shot's record is kept.
// 0, or the exit status after saying why not.
int ClipOfArgument(const std::string& argument, std::string& clip) {
    ShotInput in = ResolveShotInput(argument, {});
    if (!in.error.empty()) {
        fmt::print(stderr, "importhost: {}\n", in.error);
        return 2;
    }
    if (!in.IsSequence()) {
        clip = argument;
        return 0;
    }
    if (in.shotSettingsFrame.empty()) {
        fmt::print(stderr, "importhost: {}: no frames found\n", argument);
        return 1;
    }
    clip = in.shotSettingsFrame;
    std::vector<std::string> own;
    for (std::size_t i = 0; i < in.frames.size(); ++i)
        if (in.HasOwnSettings(i)) own.push_back(std::to_string(in.frames[i].number));
    fmt::print(stderr, "{}: the shot's settings, kept beside its lowest-numbered frame {}\n", argument, clip);
    if (!own.empty())
        fmt::print(stderr, "  frames {} keep settings of their own, which this does not change\n", fmt::join(own, ", "));
    return 0;
}

// How long --wait lets the edit wait for another; none: as long as it takes.
std::optional<std::chrono::milliseconds> WaitAtMost(const SettingsArgs& a) {
    if (!a.wait) return std::nullopt;
    return std::chrono::milliseconds(static_cast<int64_t>(*a.wait * 1000.0 + 0.5));
}

// Whether the clip's record can be worked on as the options ask: 0, or the
// exit status after saying why not.
int CheckRecord(const SettingsArgs& a, const std::string& clip, const hostlib::ClipSession& s) {
    if (!s.Opened()) {
        fmt::print(stderr, "importhost: {}: {}\n", clip, s.OpenFailure());
        return 1;
    }
    // A damaged record is the user's to replace, never replaced unasked.
    if (s.settings == hostlib::ClipSession::Settings::Damaged && !a.reset) {
        fmt::print(stderr, "importhost: {}: the stored settings are damaged ({}); --reset replaces them\n", clip,
                   s.settingsMessage);
        return 1;
    }
    if (!s.clip->Settings()) {
        fmt::print(stderr, "importhost: {}: the importer made no settings record (code {})\n", clip, s.clipInfoResult);
        return 1;
    }
    // Settings for frames the importer will not make are no use: refused,
    // while --show and --reset still look after what is stored.
    if (s.clipInfoResult != 0 && !a.show && !a.reset) {
        fmt::print(stderr, "importhost: {}: the importer cannot decode it: {} (code {}); no settings stored\n", clip,
                   hostlib::ResultText(s.clipInfoResult), s.clipInfoResult);
        return 1;
    }
    return 0;
}

int ShowRecord(hostlib::importer::DialogAnswers& answers, const std::string& clip, const hostlib::ClipSession& s) {
    PrintRecord(answers, clip, s);
    if (s.settings == hostlib::ClipSession::Settings::Missing)
        fmt::print("  none stored; the importer's defaults for this clip\n");
    return 0;
}

// The default record, then completed for this clip as clip description does.
int ResetRecord(const hostlib::Plugin& plugin, hostlib::importer::DialogAnswers& answers, const std::string& clip,
                hostlib::ClipSession& s, const hostlib::SidecarSnapshot& read) {
    const int32_t size = hostlib::dialog::SettingsRecordSize(plugin);
    if (size <= 0) {
        fmt::print(stderr, "importhost: {}: the importer gives no size for its settings\n", clip);
        return 1;
    }
    if (s.clip->SettingsSize() != size) s.clip->SetSettings(std::vector<uint8_t>(static_cast<std::size_t>(size)));
    const int32_t r = s.clip->SettingsDialog(true);
    const int32_t info = s.clip->GetClipInfo();
    if (r != 0 || info == RES_BAD_SETTINGS) {
        fmt::print(stderr, "importhost: {}: cannot reset the settings (code {})\n", clip, r ? r : info);
        return 1;
    }
    PrintRecord(answers, clip, s);
    return Store(s, read, "it was read");
}

// The dialog session the options describe, saying what is wrong with the
// options when it fails (the command then ends with status 2).
std::optional<std::vector<DialogAction>> ActionsOf(const SettingsArgs& a) {
    std::vector<DialogAction> actions;
    std::string error;
    if (SettingsActions(a.preset, a.sets, a.ok, actions, error)) return actions;
    fmt::print(stderr, "importhost: {}\n", error);
    return std::nullopt;
}

int ExportLut(const std::shared_ptr<hostlib::Plugin>& plugin, const SettingsArgs& a, hostlib::ClipSession& s) {
    auto actions = ActionsOf(a);
    if (!actions) return 2;
    std::string refusal;
    const int st = ExportConversion(plugin, s, a.clip, std::move(*actions), a.exportLut, refusal);
    if (!refusal.empty()) fmt::print(stderr, "importhost: {}\n", FieldNameOf(refusal));
    return st;
}

// What shows the dialog: the web page, the options played in, or the
// terminal; one is set.
struct Presenter {
    boost::shared_ptr<hostlib::dialog::WebDialogSupplier> web;
    boost::shared_ptr<hostlib::dialog::ScriptedDialogSupplier> scripted;
    boost::shared_ptr<hostlib::dialog::TerminalDialogSupplier> terminal;

    orvui::ui::DialogResult Result() const {
        return scripted ? scripted->GetResult() : web ? web->GetResult() : terminal->GetResult();
    }
};

// Puts up the presenter the options ask for: 0, or the exit status after
// saying why not.
int InstallPresenter(const SettingsArgs& a, bool batch, const std::string& clip,
                     const std::shared_ptr<hostlib::Plugin>& plugin, hostlib::ClipSession& s, Presenter& p) {
    auto& manager = orvui::ui::UI_NodeManager::Get(false);
    if (a.web) {
        auto opening = ActionsOf(a);
        if (!opening) return 2;
        // Values the dialog refuses are refused before any page is offered.
        if (!opening->empty()) {
            const auto tried = hostlib::dialog::RunScriptedSettingsDialog(*plugin, s.clip->SettingsBytes(), *opening);
            if (tried.refused) {
                fmt::print(stderr, "importhost: {}\n", FieldNameOf(tried.refusal));
                return 2;
            }
        }
        if (!(p.web = OpenSettingsPage(plugin, s, clip == a.clip ? "Clip" : "Shot", a.clip, std::move(*opening),
                                       a.port, a.open)))
            return 1;
        manager.SetDefaultDrawSupplier(p.web);
    } else if (batch) {
        auto actions = ActionsOf(a);
        if (!actions) return 2;
        p.scripted = boost::make_shared<hostlib::dialog::ScriptedDialogSupplier>(std::move(*actions));
        manager.SetDefaultDrawSupplier(p.scripted);
    } else if (!(p.terminal = hostlib::dialog::InstallTerminalDialogIfInteractive())) {
        fmt::print(stderr, "importhost: no terminal to show the dialog in; use --preset, --set and --ok, or --show\n");
        return 2;
    } else {
        if (clip == a.clip) p.terminal->SetSubject("Clip", clip);
        else p.terminal->SetSubject("Shot", a.clip);
        p.terminal->SetFieldHelp(DialogHelp());
    }
    return 0;
}

// The exit status of a dialog that ended without OK (the importer's answer
// r), after saying how it ended; nullopt when OK was pressed.
std::optional<int> EndWithoutOk(const std::string& clip, int32_t r, const Presenter& p, bool batch) {
    if (p.scripted && !p.scripted->GetAlert().empty()) {
        // The dialog refused OK itself: settings it does not accept.
        fmt::print(stderr, "importhost: {}: OK refused: {} Nothing stored.\n", clip, p.scripted->GetAlert());
        return 1;
    }
    if (p.scripted && p.scripted->WasRefused()) {
        fmt::print(stderr, "importhost: {}\n", FieldNameOf(p.scripted->GetRefusal()));
        return 2;
    }
    if (p.web && !p.web->GetRefusal().empty()) {
        fmt::print(stderr, "importhost: {}\n", FieldNameOf(p.web->GetRefusal()));
        return 2;
    }
    if ((p.terminal && p.terminal->WasInterrupted()) || (p.web && p.web->WasInterrupted())) {
        fmt::print(stderr, "{}: interrupted; the settings are left as they were\n", clip);
        return kInterrupted;
    }
    if (r == RES_CANCELLED) {
        fmt::print(stderr, "{}: cancelled; the settings are left as they were\n", clip);
        return 0;
    }
    if (r != 0) {
        fmt::print(stderr, "importhost: {}: the dialog failed: {} (code {})\n", clip, hostlib::ResultText(r), r);
        return 1;
    }
    // The importer answers 0 also for a dialog closed without either button;
    // only OK saves.
    const orvui::ui::DialogResult ended = p.Result();
    if (ended == orvui::ui::DialogResult::kOpen) {
        fmt::print(stderr, "importhost: {}: the dialog could not be shown; nothing stored\n", clip);
        return 1;
    }
    if (ended != orvui::ui::DialogResult::kOk) {
        fmt::print(stderr, "{}: {}; nothing stored{}\n", clip,
                   p.web && p.web->PageWasClosed() ? "the page was closed" : "closed without OK",
                   batch ? " (add --ok to accept)" : "");
        return 0;
    }
    return std::nullopt;
}

int EditInDialog(const SettingsArgs& a, const std::string& clip, const std::shared_ptr<hostlib::Plugin>& plugin,
                 hostlib::importer::DialogAnswers& answers, hostlib::ClipSession& s,
                 const hostlib::SidecarSnapshot& read) {
    const bool batch = !a.web && (a.ok || !a.preset.empty() || !a.sets.empty());
    Presenter p;
    if (const int st = InstallPresenter(a, batch, clip, plugin, s, p); st != 0) return st;
    const int32_t r = s.clip->SettingsDialog(false);
    orvui::ui::UI_NodeManager::Get(false).SetDefaultDrawSupplier(nullptr);
    if (const auto st = EndWithoutOk(clip, r, p, batch)) return *st;
    PrintRecord(answers, clip, s);
    if (const int st = Store(s, read, "the dialog opened"); st != 0) return st;
    fmt::print("  stored\n");
    return 0;
}

int RunSettings(const AppContext& ctx, const SettingsArgs& a) {
    std::string clip;
    if (const int st = ClipOfArgument(a.clip, clip); st != 0) return st;
    auto plugin = ctx.LoadPlugin();
    if (!plugin) return 1;
    hostlib::importer::DialogAnswers answers(plugin);
    // Held from reading the record to saving it, so two edits at once never lose one's changes (--show only reads).
    const hostlib::SettingsEditLock editLock(
        a.show ? std::string() : clip,
        [&clip] { fmt::print(stderr, "{}: waiting for another edit of its settings to end\n", clip); }, WaitAtMost(a));
    if (editLock.TimedOut()) {
        fmt::print(stderr, "importhost: {}: another edit of its settings still goes on after {} s (--wait); "
                           "nothing stored\n", clip, *a.wait);
        return 1;
    }
    const hostlib::SidecarSnapshot read = hostlib::TakeSidecarSnapshot(hostlib::SidecarPath(clip));
    auto s = hostlib::OpenClipSession(plugin, clip);
    if (const int st = CheckRecord(a, clip, s); st != 0) return st;
    if (a.show) return ShowRecord(answers, clip, s);
    if (a.reset) return ResetRecord(*plugin, answers, clip, s, read);
    if (!a.exportLut.empty()) {
        const int st = ExportLut(plugin, a, s);
        if (st != 0 || !a.ok) return st;
    }
    return EditInDialog(a, clip, plugin, answers, s, read);
}

} // namespace

void AddSettingsCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto a = std::make_shared<SettingsArgs>();
    auto* cmd = app.add_subcommand("settings", "edit a clip's or a shot's settings in the Cineon Settings dialog");
    cmd->add_option("clip", a->clip, "DPX or Cineon file, or a shot such as shot.######.dpx (its settings are kept "
                                     "beside its lowest-numbered frame)")->required();
    cmd->add_option("--preset", a->preset, "choose a preset in the dialog")
        ->check(PresetChoice());
    cmd->add_option("--set", a->sets, "type a value into the dialog: FIELD=VALUE, FIELD one of input-black|"
                                      "input-white|converted-black|converted-white|gamma|rolloff|log|units "
                                      "(log=on|off, units=8bpc|16bpc|decimal)");
    cmd->add_flag("--ok", a->ok, "press OK after the choices (without it nothing is stored)");
    cmd->add_flag("--show", a->show, "print the stored settings without opening the dialog");
    cmd->add_flag("--reset", a->reset, "replace the settings with the importer's defaults for the clip");
    auto* web = cmd->add_flag("--web", a->web, "show the dialog as a web page on 127.0.0.1, beside the frame, "
                                               "its transfer curve and histogram (the address is the first line)");
    cmd->add_option("--port", a->port, "the page's port with --web (default 0: a free one)")
        ->check(CLI::Range(0, 65535))->needs(web);
    cmd->add_flag("--open", a->open, "with --web, also open the page in the desktop's browser")->needs(web);
    cmd->add_option("--export-lut", a->exportLut, "write the conversion as a 1D LUT (.cube, .spi1d or .clf) from "
                                                  "code / top code; the stored settings or those --preset and --set "
                                                  "give (stored only with --ok)")
        ->excludes(web)->excludes("--show")->excludes("--reset");
    web->excludes("--ok")->excludes("--show")->excludes("--reset");
    cmd->add_option("--wait", a->wait, "give up (exit 1) after SECONDS when another edit of the settings goes on "
                                       "(default: wait until it ends)")
        ->check(SecondsAtLeastZero("--wait"));
    cmd->callback([&ctx, &run, a] { run = [&ctx, a] { return RunSettings(ctx, *a); }; });
}
