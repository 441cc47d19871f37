// importhost settings: a clip's settings in the "Cineon Settings" dialog,
// shown in the terminal or driven by options for batch use.
#include "Commands.h"
#include "DecodeRefusal.h"
#include "SettingsChoices.h"
#include "SettingsText.h"
#include "ShotInput.h"
#include "lut/SettingsExport.h"
#include "web/SettingsPage.h"

#include "hostlib/importer/ClipOpening.h"
#include "hostlib/importer/HeaderPeek.h"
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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The clip as the edit opened it: one replaced on disk since (another
// file, size or depth) would get a record made for another picture.
struct ClipIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int depth = 0;
    bool operator==(const ClipIdentity&) const = default;
};

std::optional<ClipIdentity> IdentifyClip(const std::string& path) {
    struct stat st {};
    std::string error;
    const auto header = hostlib::importer::PeekHeader(path, error);
    if (!header || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return ClipIdentity{st.st_dev, st.st_ino, st.st_size, header->bitDepth};
}

// What the edit read: the settings file and the clip.
struct EditStart {
    hostlib::SidecarSnapshot sidecar;
    std::optional<ClipIdentity> clip;
};

// Why the record cannot be saved (empty once it is): the settings file is no
// longer what the edit read (see SidecarSnapshot), so the other edit's save
// stands, or the clip is no longer the one it read.
std::string StoreFailure(hostlib::ClipSession& s, const EditStart& read, const char* since) {
    const hostlib::SidecarSnapshot now = hostlib::TakeSidecarSnapshot(s.settingsPath);
    // One that cannot be read now (no file handles left, say) is not said to have changed.
    if (!now.error.empty() && read.sidecar.error.empty())
        return fmt::format("the settings file {} cannot be read to check it: {}; nothing stored", s.settingsPath,
                           now.error);
    if (!(now == read.sidecar))
        return fmt::format("the settings file {} changed since {}; nothing stored, so that change is kept",
                           s.settingsPath, since);
    if (read.clip && IdentifyClip(s.path) != read.clip)
        return fmt::format("the clip was replaced since {} (another file, size or depth); nothing stored", since);
    if (!hostlib::StoreClipSettings(s)) return "the settings could not be saved: " + s.settingsMessage;
    return {};
}

int Store(hostlib::ClipSession& s, const EditStart& read, const char* since) {
    const std::string failure = StoreFailure(s, read, since);
    if (failure.empty()) return 0;
    fmt::print(stderr, "importhost: {}: {}\n", s.path, failure);
    return 1;
}

constexpr int kInterrupted = 130;  // as a shell reports a command ended by Ctrl-C
constexpr int kCancelled = 3;      // a dialog cancelled or closed by its user: nothing stored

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
        fmt::print(stderr, "importhost: {}: the importer cannot decode it: {}; no settings stored\n", clip,
                   DecodeRefusal(s));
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
                hostlib::ClipSession& s, const EditStart& read) {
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
    // Why a choice made before the dialog was shown was refused; empty when none was.
    std::string OpeningRefusal() const {
        return web ? web->GetRefusal() : terminal ? terminal->GetRefusal() : std::string();
    }
};

// The choices --preset and --set make before the dialog is shown to anyone,
// checked by the dialog first: 0, or the exit status after saying why not.
int OpeningChoices(const SettingsArgs& a, const std::shared_ptr<hostlib::Plugin>& plugin,
                   hostlib::ClipSession& s, std::vector<DialogAction>& opening) {
    auto actions = ActionsOf(a);
    if (!actions) return 2;
    if (!actions->empty()) {
        const auto tried = hostlib::dialog::RunScriptedSettingsDialog(*plugin, s.clip->SettingsBytes(), *actions);
        if (tried.refused) {
            fmt::print(stderr, "importhost: {}\n", FieldNameOf(tried.refusal));
            return 2;
        }
    }
    opening = std::move(*actions);
    return 0;
}

// Puts up the presenter the options ask for: 0, or the exit status after
// saying why not. Choices without --ok open the terminal dialog with them
// made; without a terminal they are played as batch use plays them.
int InstallPresenter(const SettingsArgs& a, const std::string& clip, const std::shared_ptr<hostlib::Plugin>& plugin,
                     hostlib::ClipSession& s, Presenter& p) {
    auto& manager = orvui::ui::UI_NodeManager::Get(false);
    std::vector<DialogAction> opening;
    if (a.web) {
        if (const int st = OpeningChoices(a, plugin, s, opening); st != 0) return st;
        if (!(p.web = OpenSettingsPage(plugin, s, clip == a.clip ? "Clip" : "Shot", a.clip, std::move(opening),
                                       a.port, a.open)))
            return 1;
        manager.SetDefaultDrawSupplier(p.web);
        return 0;
    }
    const bool choices = !a.preset.empty() || !a.sets.empty();
    if (!a.ok) p.terminal = hostlib::dialog::InstallTerminalDialogIfInteractive();
    if (!p.terminal && (a.ok || choices)) {
        auto actions = ActionsOf(a);
        if (!actions) return 2;
        p.scripted = boost::make_shared<hostlib::dialog::ScriptedDialogSupplier>(std::move(*actions));
        manager.SetDefaultDrawSupplier(p.scripted);
        return 0;
    }
    if (!p.terminal) {
        fmt::print(stderr, "importhost: no terminal to show the dialog in; use --preset, --set and --ok, or --show\n");
        return 2;
    }
    if (choices) {
        if (const int st = OpeningChoices(a, plugin, s, opening); st != 0) return st;
        p.terminal->SetOpening(std::move(opening));
    }
    if (clip == a.clip) p.terminal->SetSubject("Clip", clip);
    else p.terminal->SetSubject("Shot", a.clip);
    p.terminal->SetFieldHelp(DialogHelp());
    return 0;
}

// The exit status of a dialog that ended without OK (the importer's answer
// r), after saying how it ended; nullopt when OK was pressed.
std::optional<int> EndWithoutOk(const std::string& clip, int32_t r, const Presenter& p) {
    if (p.scripted && !p.scripted->GetAlert().empty()) {
        // The dialog refused OK itself: settings it does not accept.
        fmt::print(stderr, "importhost: {}: OK refused: {} Nothing stored.\n", clip, p.scripted->GetAlert());
        return 1;
    }
    if (p.scripted && p.scripted->WasRefused()) {
        fmt::print(stderr, "importhost: {}\n", FieldNameOf(p.scripted->GetRefusal()));
        return 2;
    }
    if (const std::string refusal = p.OpeningRefusal(); !refusal.empty()) {
        fmt::print(stderr, "importhost: {}\n", FieldNameOf(refusal));
        return 2;
    }
    if ((p.terminal && p.terminal->WasInterrupted()) || (p.web && p.web->WasInterrupted())) {
        fmt::print(stderr, "{}: interrupted; the settings are left as they were\n", clip);
        return kInterrupted;
    }
    if (r == RES_CANCELLED) {
        fmt::print(stderr, "{}: cancelled; the settings are left as they were\n", clip);
        return kCancelled;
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
                   p.scripted ? " (add --ok to accept)" : "");
        // Batch use without --ok only shows what the options give.
        return p.scripted ? 0 : kCancelled;
    }
    return std::nullopt;
}

// The report of a record the page stored. A reader that took only the
// address (`url=$(… --web | head -1)`) is gone by now: what it left unread
// is no failure.
void ReportStoredFromPage(hostlib::importer::DialogAnswers& answers, const std::string& clip,
                          const hostlib::ClipSession& s) {
    PrintRecord(answers, clip, s);
    fmt::print("  stored\n");
    errno = 0;
    if (std::fflush(stdout) == 0 || errno != EPIPE) return;
    std::clearerr(stdout);
    if (FILE* null = std::freopen("/dev/null", "w", stdout); !null) std::clearerr(stdout);
}

// The page's OK: stored, or the reason shown on the page, which stays open
// on the same values for another OK or Cancel.
int EditOnPage(const std::string& clip, const Presenter& p, hostlib::importer::DialogAnswers& answers,
               hostlib::ClipSession& s, const EditStart& read) {
    const std::vector<uint8_t> opened = s.clip->SettingsBytes();
    for (;;) {
        const int32_t r = s.clip->SettingsDialog(false);
        if (const auto st = EndWithoutOk(clip, r, p)) return *st;
        const std::string failure = StoreFailure(s, read, "the dialog opened");
        if (failure.empty()) {
            p.web->Stored();
            ReportStoredFromPage(answers, clip, s);
            return 0;
        }
        fmt::print(stderr, "importhost: {}: {}\n", s.path, failure);
        p.web->StoreFailed("Not saved: " + failure + ".");
        s.clip->SetSettings(opened);
    }
}

int EditInDialog(const SettingsArgs& a, const std::string& clip, const std::shared_ptr<hostlib::Plugin>& plugin,
                 hostlib::importer::DialogAnswers& answers, hostlib::ClipSession& s, const EditStart& read) {
    Presenter p;
    if (const int st = InstallPresenter(a, clip, plugin, s, p); st != 0) return st;
    struct Uninstall {
        ~Uninstall() { orvui::ui::UI_NodeManager::Get(false).SetDefaultDrawSupplier(nullptr); }
    } uninstall;
    if (p.web) return EditOnPage(clip, p, answers, s, read);
    const int32_t r = s.clip->SettingsDialog(false);
    if (const auto st = EndWithoutOk(clip, r, p)) return *st;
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
    EditStart read{hostlib::TakeSidecarSnapshot(hostlib::SidecarPath(clip)), IdentifyClip(clip)};
    auto s = hostlib::importer::OpenClipSession(plugin, clip);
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

namespace {

// The common statuses, and the dialog's own for a cancel.
std::string SettingsExitHelp() {
    std::string help = kExitStatusHelp;
    const auto at = help.find("130 ");
    help.insert(at == std::string::npos ? help.size() : at,
                "3 the dialog was cancelled (Esc, Cancel, the page closed): nothing stored (batch use without --ok "
                "ends with 0); ");
    return help;
}

} // namespace

void AddSettingsCommand(CLI::App& app, AppContext& ctx, CommandRunner& run) {
    auto a = std::make_shared<SettingsArgs>();
    auto* cmd = app.add_subcommand("settings", "edit a clip's or a shot's settings in the Cineon Settings dialog");
    cmd->add_option("clip", a->clip, "DPX or Cineon file, or a shot such as shot.######.dpx (its settings are kept "
                                     "beside its lowest-numbered frame)")->required();
    auto* preset = cmd->add_option("--preset", a->preset, "choose a preset in the dialog")
        ->check(PresetChoice());
    auto* set = cmd->add_option("--set", a->sets, "type a value into the dialog: FIELD=VALUE, FIELD one of "
                                                  "input-black|input-white|converted-black|converted-white|gamma|"
                                                  "rolloff|log|units (log=on|off, units=8bpc|16bpc|decimal)");
    cmd->add_flag("--ok", a->ok, "press OK after the choices (without it nothing is stored)");
    cmd->add_flag("--show", a->show, "print the stored settings without opening the dialog")
        ->excludes(preset)->excludes(set);
    cmd->add_flag("--reset", a->reset, "replace the settings with the importer's defaults for the clip");
    auto* web = cmd->add_flag("--web", a->web, "show the dialog as a web page on 127.0.0.1, beside the frame, "
                                               "its transfer curve and histogram (the address is the first line)");
    cmd->add_option("--port", a->port, "the page's port with --web (default 0: a free one)")
        ->transform(PortNumber("--port"))->needs(web);
    cmd->add_flag("--open", a->open, "with --web, also open the page in the desktop's browser")->needs(web);
    cmd->add_option("--export-lut", a->exportLut, "write the conversion as a 1D LUT (.cube, .spi1d or .clf) from "
                                                  "code / top code; the stored settings or those --preset and --set "
                                                  "give (stored only with --ok)")
        ->excludes(web)->excludes("--show")->excludes("--reset");
    web->excludes("--ok")->excludes("--show")->excludes("--reset");
    cmd->add_option("--wait", a->wait, "give up (exit 1) after SECONDS when another edit of the settings goes on "
                                       "(default: wait until it ends)")
        ->check(SecondsAtLeastZero("--wait"));
    cmd->footer(SettingsExitHelp());
    cmd->callback([&ctx, &run, a] { run = [&ctx, a] { return RunSettings(ctx, *a); }; });
}
