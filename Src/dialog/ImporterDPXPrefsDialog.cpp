/*
 * Answers the host's settings request: it reports the record's size, fills in the defaults, or
 * runs the dialog on a copy of the host's record. For the dialog, the record goes into a
 * reference-counted exchange object, the controller works on that exchange, and the outcome is
 * read back from it after the run. The host's block is written only after a run that was not
 * cancelled, or when defaults were asked for.
 */
#include "dialog/ImporterDPXPrefsDialog.h"

#include "module/ModuleGlobals.h"
#include "protocol/HostRecords.h"
#include "protocol/HostServices.h"
#include "protocol/ResultCodes.h"
#include "ZRTFoundation/Exception.h"
#include "ZRTFoundation/UnhandledExceptionAlert.h"
#include "orvcore/config/Error.h"
#include "orvcore/debug/Contract.h"
#include "orvcore/utility/ModuleResources.h"
#include "orvui/ui/UI_NodeManager.h"
#include "orvworkspace/workspace/WorkspaceUtils.h"

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kSourceUnit = "..\\..\\Src\\ImporterDPXPrefsDialog";

// The one alert site of the dialog unit: a layout the library cannot read.
std::atomic<bool> g_layoutAlertSuppressed{false};

void AlertUnreadableLayout(const std::exception& error) {
    if (g_layoutAlertSuppressed.load(std::memory_order_acquire)) return;
    // The dialog simply does not open; there is nothing to rethrow into.
    ZRT::ThrowAfterUnhandledExceptionAlert(
        g_layoutAlertSuppressed,
        std::string("ImporterDPX settings dialog: the layout \"ImporterDPXPrefs\" cannot be read: ") + error.what() + "\n");
}

} // namespace

// The debugger break needs both a yes from the contract dialog and an attached debugger. The error
// is raised either way, so callers may use the checked pointer after the call.
void ImporterDPXPrefsDialogContractFailed(const char* condition, const char* function, int line) {
    if (orvcore::debug::BreakAfterContractDialog(condition, kSourceUnit, function, line) &&
        orvcore::debug::IsDebuggerAttached())
        orvcore::debug::BreakIntoDebugger();
    orvcore::config::ThrowError(0, orvcore::config::kInputContractViolationKey, 105, 25, true);
}

void HandleImporterDPXPrefsDialog(ZRT::ZRTUnknownPtr unknown, orvui::drawbot::SupplierPtr supplier,
                                  orvui::ui::UI_NodePtr parent) {
    boost::intrusive_ptr<IImporterDPXPrefsDialogDataExchange> dataExchange;
    if (unknown) {
        // QueryInterfaceNoAddRef adds no reference, so one is taken beforehand. On success
        // dataExchange adopts it (the false argument); on failure it is given back here.
        unknown->AddRef();
        void* found = nullptr;
        if (unknown->QueryInterfaceNoAddRef(IID_ImporterDPXPrefsDialogDataExchange, &found) >= 0 && found)
            dataExchange.reset(static_cast<IImporterDPXPrefsDialogDataExchange*>(found), false);
        else
            unknown->Release();
    }
    // A null unknown and an object without the interface both end here.
    if (!dataExchange) ImporterDPXPrefsDialogContractFailed("dataExchange != NULL", "HandleImporterDPXPrefsDialog", 144);

    std::vector<uint8_t> layout;
    orvcore::utility::GetBinaryFromModule(PluginModuleHandle(), u"ImporterDPXPrefs", u"ysel", layout);
    // Nothing has been shown, and neither SetPrefs nor SetCancelled has been called on the
    // exchange.
    if (layout.empty()) return;

    std::stringstream stream(std::string(layout.begin(), layout.end()), std::ios::in | std::ios::out);
    // Built outside the try block: an exception from the constructor goes on to the caller, and
    // only a parse error is turned into an alert.
    ImporterDPXPrefsDialogImpl dialog(kCineonSettingsName, std::move(supplier), std::move(parent), dataExchange.get());
    try {
        dialog.ParseYselScript(stream, false);
    } catch (const orvysel::YselParseError& error) {
        // Raised before anything is built or shown: the run ends as if the
        // plug-in carried no layout.
        AlertUnreadableLayout(error);
    }
}

int32_t OnSettingsDialog(void* stdParams, void* request) {
    using namespace hostrec::settingsdialog;
    void* prefs = hostrec::Get(request, hostrec::settingsdialog::prefs);
    // A block the host made smaller than a record is neither read nor written.
    if (prefs && !hostsvc::BlockHolds(stdParams, prefs, sizeof(ImporterDPXPrefsRec))) return RES_BAD_SETTINGS;

    // With no block the answer is the size one needs; with a block, whose size was checked above,
    // it is filled with the defaults. No dialog opens in either case.
    if (hostrec::Get(request, defaultsOnly) != 0) {
        if (!prefs)
            hostrec::Put(request, prefsSize, static_cast<int32_t>(sizeof(ImporterDPXPrefsRec)));
        else
            std::memcpy(prefs, &kDefaultPrefs, sizeof(ImporterDPXPrefsRec));
        return RES_OK;
    }
    // The host always hands a record when it asks for the dialog.
    if (!prefs) return RES_UNSUPPORTED;

    ImporterDPXPrefsDialogDataExchange::Ptr exchange = ImporterDPXPrefsDialogDataExchange::CreatePrefsDataExchange();
    if (!exchange) throw ZRT::NullInterfaceException();
    ImporterDPXPrefsRec record;
    // Copying bytes into a local record makes no demand on the alignment of the host's block.
    std::memcpy(&record, prefs, sizeof record);
    exchange->SetPrefs(record);

    orvui::ui::UI_NodePtr parent(orvworkspace::workspace::WorkspaceUtils::FindMainTopLevelWindow());

    ZRT::ZRTUnknownPtr unknown;
    // This extra reference is for unknown, which is moved into the dialog call. The reference in
    // exchange stays here, so the outcome can still be read once the dialog is gone.
    exchange->AddRef();
    void* base = nullptr;
    if (exchange->QueryInterfaceNoAddRef(ZRT::IID_ZRTUnknown, &base) >= 0 && base)
        unknown.reset(static_cast<ZRT::ZRTUnknown*>(base), false);
    else
        exchange->Release();

    orvui::drawbot::SupplierPtr supplier = orvui::ui::UI_NodeManager::Get(false).GetDefaultDrawSupplier();
    HandleImporterDPXPrefsDialog(std::move(unknown), std::move(supplier), std::move(parent));

    // A cancelled run leaves the host's record untouched.
    if (exchange->IsCancelled()) return RES_CANCELLED;
    exchange->GetPrefs(record);
    std::memcpy(prefs, &record, sizeof record);
    return RES_OK;
}
