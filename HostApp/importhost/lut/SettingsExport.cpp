#include "SettingsExport.h"

#include "ConversionTable.h"
#include "LutFile.h"
#include "outputs/SameFile.h"
#include "hostlib/AtomicFile.h"
#include "hostlib/importer/HeaderPeek.h"
#include "hostlib/dialog/SettingsDialogRun.h"

#include <fmt/core.h>

namespace {

using hostlib::dialog::DialogAction;

} // namespace

int ExportConversion(const std::shared_ptr<hostlib::Plugin>& plugin, hostlib::ClipSession& s,
                     const std::string& argument, std::vector<DialogAction> actions, const std::string& path,
                     std::string& refusal) {
    const LutFormat format = LutFormatFor(path);
    if (format == LutFormat::Unknown) {
        fmt::print(stderr, "importhost: {}: a LUT is written as .cube, .spi1d or .clf\n", path);
        return 2;
    }
    if (SameFile(path, s.path) || SameFile(path, s.settingsPath)) {
        fmt::print(stderr, "importhost: {}: that is the clip or its settings file\n", path);
        return 2;
    }
    std::vector<uint8_t> record = s.clip->SettingsBytes();
    if (!actions.empty()) {
        if (actions.back().kind != DialogAction::Kind::kPressOk) actions.push_back(DialogAction::PressOk());
        const auto run = hostlib::dialog::RunScriptedSettingsDialog(*plugin, record, std::move(actions));
        if (!run.alert.empty()) {
            // The dialog refused OK itself: settings it does not accept.
            fmt::print(stderr, "importhost: {}: OK refused: {} No LUT written.\n", s.path, run.alert);
            return 1;
        }
        if (run.refused) {
            refusal = run.refusal;
            return 2;
        }
        if (run.answer != 0 || run.ended != orvui::ui::DialogResult::kOk) {
            fmt::print(stderr, "importhost: {}: the dialog did not take the values (code {})\n", s.path, run.answer);
            return 1;
        }
        record = run.record;
    }
    std::string error;
    const auto header = hostlib::importer::PeekHeader(s.path, error);
    ConversionTable table;
    if (!header || !ImporterConversionTable(plugin, header->bitDepth, record, table, error)) {
        fmt::print(stderr, "importhost: {}: no LUT: {}\n", s.path, error);
        return 1;
    }
    const std::string text = LutText(table, format, "importhost conversion of " + argument);
    if (!hostlib::WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()), error)) {
        fmt::print(stderr, "importhost: {}: cannot write {}: {}\n", s.path, path, error);
        return 1;
    }
    fmt::print(stderr, "{}: {} entries for {}-bit codes written to {}\n", argument, table.levels.size(),
               table.bitDepth, path);
    return 0;
}
