#pragma once
#include "dialog/SettingsDialogSelector.h"
#include "prefs/ImporterDPXPrefsDialogDataExchange.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "ZRTFoundation/ZRTUnknown.h"
#include "orvcore/utility/UTF16String.h"
#include "orvui/drawbot/SupplierInterface.h"
#include "orvui/ui/MessageT.h"
#include "orvui/ui/UI_Node.h"
#include "orvysel/UI_Ysel.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <string>

// Runs the settings dialog on the exchange behind dataExchange (whose
// reference it takes over) and returns after the dialog has closed, or at
// once when the plug-in carries no usable layout.
void HandleImporterDPXPrefsDialog(ZRT::ZRTUnknownPtr dataExchange, orvui::drawbot::SupplierPtr supplier,
                                  orvui::ui::UI_NodePtr parent);

// Reports a broken precondition of the dialog unit to the host and raises
// the contract error; never returns.
[[noreturn]] void ImporterDPXPrefsDialogContractFailed(const char* condition, const char* function, int line);

// Why OK refuses input points that cross: ^0 the input black point, ^1 the
// input white point.
inline constexpr const char* kCrossedInputPointsKey =
    "$$$/TarnelUI/ImporterDPXPrefs/InputPointsCrossed=Input Black Point (^0) must be below Input White Point (^1).";

// The controller of the dialog: a working copy of the clip's record, shown
// in the controls and kept in step with them and with the preset popup.
class ImporterDPXPrefsDialogImpl : public orvysel::UI_Ysel {
public:
    ImporterDPXPrefsDialogImpl(const orvcore::utility::UTF16String& name, orvui::drawbot::SupplierPtr supplier,
                               orvui::ui::UI_NodePtr parent, IImporterDPXPrefsDialogDataExchange* dataExchange);
    ~ImporterDPXPrefsDialogImpl() override;

    void Initialize() override;

    const ImporterDPXPrefsRec& GetWorkingPrefs() const { return prefs_; }
    bool IsInitialized() const { return initialized_; }

    // Change handlers; each checks the message's class and ignores the rest.
    void OnPresetChanged(orvui::ui::NodeMessage* message);
    void OnConvBlackPointChanged(orvui::ui::NodeMessage* message);
    void OnConvWhitePointChanged(orvui::ui::NodeMessage* message);
    void OnInputWhitePointChanged(orvui::ui::NodeMessage* message);
    void OnInputBlackPointChanged(orvui::ui::NodeMessage* message);
    void OnGammaChanged(orvui::ui::NodeMessage* message);
    void OnHighlightRolloffChanged(orvui::ui::NodeMessage* message);
    void OnLogConversionChanged(orvui::ui::NodeMessage* message);
    void OnUnitsChanged(orvui::ui::NodeMessage* message);
    void OnFileFormatChanged(orvui::ui::NodeMessage* message);
    void OnCancel(orvui::ui::NodeMessage* message);
    void OnOK(orvui::ui::NodeMessage* message);

private:
    void InitControls();
    void FillPresetPopup();
    void FillUnitsPopup();
    void UpdateControls();
    void UpdatePresetPopup();

    // The control with the identifier as class T; a missing control or one
    // of another class raises the host's error.
    template <class T>
    T& Control(const std::string& identifier) const;

    boost::intrusive_ptr<IImporterDPXPrefsDialogDataExchange> dataExchange_;
    ImporterDPXPrefsRec prefs_;
    bool initialized_ = false;
};
