/*
 * Runs the importer's settings dialog on the plug-in's own layout with scripted user actions.
 * RunSession passes a starting record through the data exchange and the controller, then copies
 * the outcome into a plain Session. The two capture classes replace process-wide handlers while
 * they live, so objects of the same class must not overlap.
 */
#pragma once
#include "dialog/ImporterDPXPrefsDialog.h"
#include "hostlib/dialog/ScriptedDialogSupplier.h"
#include "prefs/ImporterDPXPrefsDialogDataExchange.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include "ZRTFoundation/ResourceContainer.h"
#include "ZRTFoundation/UnhandledExceptionAlert.h"
#include "orvcore/debug/Contract.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace dialogtest {

// The layout script as the built plug-in carries it.
inline std::string PluginLayoutScript() {
    // A failure is recorded without stopping the test, because gtest's fatal checks cannot be used
    // in a function that returns a value. Callers then go on with an empty script.
    std::string error;
    auto container = ZRT::ResourceContainer::FromFile(IMPORTER_PLUGIN_PATH, &error);
    if (!container) {
        ADD_FAILURE() << "cannot read the plug-in's resources: " << error;
        return {};
    }
    const auto* entry = container->Find("ysel", "ImporterDPXPrefs");
    if (!entry) {
        ADD_FAILURE() << "the plug-in carries no layout";
        return {};
    }
    // The entry belongs to the container, which goes away on return, so its bytes are copied out.
    return std::string(entry->data.begin(), entry->data.end());
}

inline std::vector<uint8_t> Bytes(const ImporterDPXPrefsRec& rec) {
    std::vector<uint8_t> out(sizeof rec);
    std::memcpy(out.data(), &rec, sizeof rec);
    return out;
}

inline ImporterDPXPrefsRec Record10() { return MakeDefaultPrefs(10); }
inline ImporterDPXPrefsRec Record16() { return MakeDefaultPrefs(16); }

// Collects contract reports while alive; answers false (no debugger break).
class ContractCapture {
public:
    ContractCapture() {
        // The handler keeps this object's address. A copy would not receive reports, and its
        // destructor would remove the handler of the original.
        orvcore::debug::SetContractHandler([this](const orvcore::debug::ContractReport& r) {
            reports.push_back(r);
            return false;
        });
    }
    // Installs an empty handler and does not restore an earlier one.
    ~ContractCapture() { orvcore::debug::SetContractHandler({}); }
    std::vector<orvcore::debug::ContractReport> reports;
};

// Collects unhandled-exception alerts while alive; answers false.
class AlertCapture {
public:
    AlertCapture() {
        // Bound to this object's address in the same way, so it must not be copied or moved
        // either.
        ZRT::SetUnhandledExceptionAlertHandler([this](std::atomic<bool>&, const std::string& text) {
            texts.push_back(text);
            return false;
        });
    }
    ~AlertCapture() { ZRT::SetUnhandledExceptionAlertHandler({}); }
    std::vector<std::string> texts;
};

// One controller session on the real layout with scripted user actions.
struct Session {
    ImporterDPXPrefsRec exchanged{};  // the exchange's record afterwards
    bool cancelled = false;
    orvui::ui::DialogResult result = orvui::ui::DialogResult::kOpen;
    bool refused = false;
    std::string refusal;
};

inline Session RunSession(const ImporterDPXPrefsRec& start, std::vector<hostlib::dialog::DialogAction> actions) {
    Session s;
    auto exchange = ImporterDPXPrefsDialogDataExchange::CreatePrefsDataExchange();
    // Also clears the cancelled flag, so a flag found set afterwards comes from the session.
    exchange->SetPrefs(start);
    auto supplier = boost::make_shared<hostlib::dialog::ScriptedDialogSupplier>(std::move(actions));
    std::stringstream stream(PluginLayoutScript(), std::ios::in | std::ios::out);
    {
        // The controller gets a plain pointer to the exchange and reads from the stream, so both
        // are declared outside this block. Closing the block destroys the controller before the
        // results are read, so anything it writes on destruction is included.
        ImporterDPXPrefsDialogImpl controller(u"CineonSettings", supplier, nullptr, exchange.get());
        s.result = controller.ParseYselScript(stream, false);
    }
    // If the session stored nothing, this is still the starting record.
    exchange->GetPrefs(s.exchanged);
    s.cancelled = exchange->IsCancelled();
    s.refused = supplier->WasRefused();
    s.refusal = supplier->GetRefusal();
    return s;
}

} // namespace dialogtest
