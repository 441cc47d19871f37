/*
 * Calls the importer's settings dialog with a scripted presenter in place of the installed one and
 * gathers how it went. The record is copied into a host block, the plugin is given that block, and
 * the block is then read back beside the supplier's results.
 */
#include "hostlib/dialog/SettingsDialogRun.h"

#include "hostlib/HostBlock.h"
#include "hostlib/Records.h"
#include "orvui/ui/UI_NodeManager.h"
#include "protocol/Selectors.h"

#include <boost/make_shared.hpp>

#include <cstring>
#include <mutex>

namespace hostlib::dialog {
namespace {

std::mutex& RunMutex() {
    static std::mutex m;
    return m;
}

// The scripted presenter for the length of one run.
class PresenterSwap {
public:
    // Saves the current presenter before replacing it; manager_ is declared first because before_
    // is initialised from it.
    explicit PresenterSwap(orvui::drawbot::SupplierPtr scripted)
        : manager_(orvui::ui::UI_NodeManager::Get(false)), before_(manager_.GetDefaultDrawSupplier()) {
        manager_.SetDefaultDrawSupplier(std::move(scripted));
    }
    ~PresenterSwap() { manager_.SetDefaultDrawSupplier(before_); }
    PresenterSwap(const PresenterSwap&) = delete;
    PresenterSwap& operator=(const PresenterSwap&) = delete;

private:
    orvui::ui::UI_NodeManager& manager_;
    orvui::drawbot::SupplierPtr before_;
};

} // namespace

SettingsDialogRun RunScriptedSettingsDialog(const Plugin& plugin, const std::vector<uint8_t>& record,
                                            std::vector<DialogAction> actions) {
    SettingsDialogRun run;
    HostBlock block = MakeHostBlock(static_cast<uint32_t>(record.size()));
    // Without a block the plugin is not called: answer stays -1 and the record empty.
    if (!block) return run;
    if (!record.empty()) std::memcpy(block.get(), record.data(), record.size());
    // This pointer keeps the supplier alive after the swap is undone, so its results can still be
    // read below.
    auto scripted = boost::make_shared<ScriptedDialogSupplier>(std::move(actions));
    {
        // Locked before the swap and so released after it is undone; otherwise another run could
        // save this run's presenter as the one to put back.
        std::lock_guard lock(RunMutex());
        PresenterSwap swap(scripted);
        SettingsDialogRecord r;
        r.Put(hostrec::settingsdialog::prefs, block.get());
        r.Put(hostrec::settingsdialog::defaultsOnly, 0);
        run.answer = plugin.Call(SEL_SETTINGS_DIALOG, nullptr, r.data());
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.get());
    run.record.assign(bytes, bytes + record.size());
    run.ended = scripted->GetResult();
    run.refused = scripted->WasRefused();
    run.refusal = scripted->GetRefusal();
    run.alert = scripted->GetAlert();
    run.alertControls = scripted->GetAlertControls();
    return run;
}

int32_t SettingsRecordSize(const Plugin& plugin) {
    SettingsDialogRecord r;
    r.Put(hostrec::settingsdialog::defaultsOnly, 1);
    if (plugin.Call(SEL_SETTINGS_DIALOG, nullptr, r.data()) != 0) return 0;
    // A negative size gives 0, as a failed call does.
    return std::max(0, r.Get(hostrec::settingsdialog::prefsSize));
}

} // namespace hostlib::dialog
