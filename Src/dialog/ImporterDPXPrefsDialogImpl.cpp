#include "dialog/ImporterDPXPrefsDialog.h"

#include "module/ModuleGlobals.h"
#include "ZRTFoundation/Exception.h"
#include "ZRTFoundation/StringUtils.h"
#include "orvcore/config/Error.h"
#include "orvcore/config/Localizer.h"
#include "orvui/controls/UI_Button.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_ControlMessages.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/controls/UI_RadioButton.h"
#include "orvui/ui/TypeSafeCast.h"
#include "orvui/ui/UI_Dialog.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <string>
#include <utility>

namespace {

using orvui::controls::UI_Button;
using orvui::controls::UI_ButtonChangedMessage;
using orvui::controls::UI_Checkbox;
using orvui::controls::UI_ControlChangedMessage;
using orvui::controls::UI_ControlView;
using orvui::controls::UI_NumberEdit;
using orvui::controls::UI_Popup;
using orvui::controls::UI_RadioButton;
using orvui::ui::TypeSafeCast;

constexpr uint16_t kNumberFormatFlags = 4;

using Handler = void (ImporterDPXPrefsDialogImpl::*)(orvui::ui::NodeMessage*);

void Subscribe(UI_ControlView& control, ImporterDPXPrefsDialogImpl* controller, Handler handler) {
    using namespace boost::placeholders;
    control.NotifyWhenChanged(boost::make_shared<orvui::ui::ChangeHandler>(boost::bind(handler, controller, _1)));
}

// Changes arrive as control-changed messages, checkboxes' as button-changed.
void CheckControlMessage(orvui::ui::NodeMessage* message) { TypeSafeCast<UI_ControlChangedMessage>(message); }
void CheckButtonMessage(orvui::ui::NodeMessage* message) { TypeSafeCast<UI_ButtonChangedMessage>(message); }

// "Input Black Point (500) must be below Input White Point (400)."
std::string CrossedInputPointsText(const ImporterDPXPrefsRec& r) {
    std::string text = ZRT::MakeStdString(orvcore::config::Localizer::Get().Lookup(kCrossedInputPointsKey));
    const std::pair<const char*, uint16_t> values[] = {{"^0", r.inputBlackPoint}, {"^1", r.inputWhitePoint}};
    for (const auto& [mark, value] : values)
        if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, 2, std::to_string(value));
    return text;
}

// The units of a units popup item; an item of none is decimal.
uint32_t UnitsOfItem(int32_t index) {
    for (const auto& units : kUnits)
        if (units.popupIndex == index) return units.units;
    return kUnits.back().units;
}

uint16_t Low16(int32_t value) { return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu); }

} // namespace

ImporterDPXPrefsDialogImpl::ImporterDPXPrefsDialogImpl(const orvcore::utility::UTF16String& name,
                                                       orvui::drawbot::SupplierPtr supplier,
                                                       orvui::ui::UI_NodePtr parent,
                                                       IImporterDPXPrefsDialogDataExchange* dataExchange)
    : orvysel::UI_Ysel(name, std::move(supplier), std::move(parent)), dataExchange_(dataExchange),
      prefs_(kDefaultPrefs) {
    if (!dataExchange_) throw ZRT::NullInterfaceException();
    dataExchange_->GetPrefs(prefs_);
}

ImporterDPXPrefsDialogImpl::~ImporterDPXPrefsDialogImpl() {
    // The handlers point at this controller: the controls go first.
    Destruction();
    dataExchange_.reset();
}

template <class T>
T& ImporterDPXPrefsDialogImpl::Control(const std::string& identifier) const {
    T* control = TypeSafeCast<T>(GetUINodePtr(identifier, true).get());
    // The layout always carries every control; a damaged one raises the same
    // error as a control of the wrong class.
    if (!control)
        orvcore::config::ThrowError(1, orvcore::config::kInvalidTypeConversionKey, 105, 21, true);
    return *control;
}

void ImporterDPXPrefsDialogImpl::Initialize() {
    orvui::ui::UI_DialogPtr dialog = GetView();
    if (!dialog) ImporterDPXPrefsDialogContractFailed("dialog != NULL", "ImporterDPXPrefsDialogImpl::Initialize", 304);

    Subscribe(Control<UI_Popup>("pmPreset"), this, &ImporterDPXPrefsDialogImpl::OnPresetChanged);

    auto& convBlack = Control<UI_NumberEdit>("enConvBlackPoint");
    Subscribe(convBlack, this, &ImporterDPXPrefsDialogImpl::OnConvBlackPointChanged);
    convBlack.SetFormatFlags(kNumberFormatFlags);

    auto& convWhite = Control<UI_NumberEdit>("enConvWhitePoint");
    Subscribe(convWhite, this, &ImporterDPXPrefsDialogImpl::OnConvWhitePointChanged);
    convWhite.SetFormatFlags(kNumberFormatFlags);

    auto& inputWhite = Control<UI_NumberEdit>("enInputWhitePoint");
    inputWhite.SetMaxValue(static_cast<double>(prefs_.maxCodeValue));
    Subscribe(inputWhite, this, &ImporterDPXPrefsDialogImpl::OnInputWhitePointChanged);

    auto& inputBlack = Control<UI_NumberEdit>("enInputBlackPoint");
    inputBlack.SetMaxValue(static_cast<double>(prefs_.maxCodeValue));
    Subscribe(inputBlack, this, &ImporterDPXPrefsDialogImpl::OnInputBlackPointChanged);

    auto& gamma = Control<UI_NumberEdit>("enGamma");
    Subscribe(gamma, this, &ImporterDPXPrefsDialogImpl::OnGammaChanged);
    gamma.SetFormatFlags(kNumberFormatFlags);

    Subscribe(Control<UI_NumberEdit>("enHighlightRolloff"), this, &ImporterDPXPrefsDialogImpl::OnHighlightRolloffChanged);
    Subscribe(Control<UI_Checkbox>("cbLogConversion"), this, &ImporterDPXPrefsDialogImpl::OnLogConversionChanged);
    Subscribe(Control<UI_Popup>("pmUnits"), this, &ImporterDPXPrefsDialogImpl::OnUnitsChanged);
    Subscribe(Control<UI_RadioButton>("rbDPX"), this, &ImporterDPXPrefsDialogImpl::OnFileFormatChanged);
    Subscribe(Control<UI_RadioButton>("rbFIDO"), this, &ImporterDPXPrefsDialogImpl::OnFileFormatChanged);

    auto& cancelButton = Control<UI_Button>(kCancelButtonName);
    Subscribe(cancelButton, this, &ImporterDPXPrefsDialogImpl::OnCancel);
    auto& okButton = Control<UI_Button>(kOkButtonName);
    Subscribe(okButton, this, &ImporterDPXPrefsDialogImpl::OnOK);

    InitControls();

    Control<UI_ControlView>("gbFormat").UI_Hide(true);

    dialog->SetOkButton(orvui::controls::UI_ButtonPtr(&okButton));
    dialog->SetCancelButton(orvui::controls::UI_ButtonPtr(&cancelButton));
}

void ImporterDPXPrefsDialogImpl::InitControls() {
    FillPresetPopup();
    FillUnitsPopup();
    UpdateControls();
    if (prefs_.fileFormat != 0)
        Control<UI_RadioButton>("rbDPX").SetValue(1);
    else
        Control<UI_RadioButton>("rbFIDO").SetValue(1);
    initialized_ = true;
}

void ImporterDPXPrefsDialogImpl::FillPresetPopup() {
    auto& popup = Control<UI_Popup>("pmPreset");
    const auto& localizer = orvcore::config::Localizer::Get();
    popup.AddItem(localizer.Lookup(kCustomLabelKey));
    popup.AddItem(orvcore::utility::UTF16String());
    for (const auto& preset : kPresets) popup.AddItem(localizer.Lookup(preset.labelKey));
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::FillUnitsPopup() {
    auto& popup = Control<UI_Popup>("pmUnits");
    const auto& localizer = orvcore::config::Localizer::Get();
    for (const auto& units : kUnits) popup.AddItem(localizer.Lookup(units.labelKey));
    int32_t index = -1;
    for (const auto& units : kUnits)
        if (units.units == prefs_.units) index = units.popupIndex;
    if (index < 0) {
        prefs_.units = kUnits[0].units;
        index = kUnits[0].popupIndex;
    }
    popup.SetValue(index);
}

void ImporterDPXPrefsDialogImpl::UpdateControls() {
    const double unitsMax = static_cast<double>(static_cast<float>(prefs_.units));
    auto& convBlack = Control<UI_NumberEdit>("enConvBlackPoint");
    convBlack.SetMaxValue(unitsMax);
    convBlack.SetValue(ShowConvertedPoint(prefs_.convertedBlackPoint, prefs_.units));
    auto& convWhite = Control<UI_NumberEdit>("enConvWhitePoint");
    convWhite.SetMaxValue(unitsMax);
    convWhite.SetValue(ShowConvertedPoint(prefs_.convertedWhitePoint, prefs_.units));
    Control<UI_NumberEdit>("enInputBlackPoint").SetIntValue(prefs_.inputBlackPoint);
    Control<UI_NumberEdit>("enInputWhitePoint").SetIntValue(prefs_.inputWhitePoint);
    Control<UI_NumberEdit>("enGamma").SetValue(static_cast<double>(prefs_.gamma));
    Control<UI_NumberEdit>("enHighlightRolloff").SetIntValue(prefs_.highlightRolloff);
    Control<UI_Checkbox>("cbLogConversion").SetValue(prefs_.logConversion != 0 ? 1 : 0);
}

void ImporterDPXPrefsDialogImpl::UpdatePresetPopup() {
    const auto row = MatchPreset(prefs_);
    Control<UI_Popup>("pmPreset").SetValue(row ? kPresets[*row].popupIndex : kCustomPopupIndex);
}

void ImporterDPXPrefsDialogImpl::OnPresetChanged(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    const int32_t index = Control<UI_Popup>("pmPreset").GetValue();
    for (int row = 0; row < kPresetCount; ++row)
        if (kPresets[row].popupIndex == index) ApplyPreset(prefs_, row);
    UpdateControls();
}

void ImporterDPXPrefsDialogImpl::OnConvBlackPointChanged(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    if (!initialized_) return;
    prefs_.convertedBlackPoint = StoreConvertedPoint(Control<UI_NumberEdit>("enConvBlackPoint").GetValue(), prefs_.units);
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnConvWhitePointChanged(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    if (!initialized_) return;
    prefs_.convertedWhitePoint = StoreConvertedPoint(Control<UI_NumberEdit>("enConvWhitePoint").GetValue(), prefs_.units);
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnGammaChanged(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    if (!initialized_) return;
    prefs_.gamma = static_cast<float>(Control<UI_NumberEdit>("enGamma").GetValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnHighlightRolloffChanged(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    prefs_.highlightRolloff = Low16(Control<UI_NumberEdit>("enHighlightRolloff").GetIntValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnInputBlackPointChanged(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    prefs_.inputBlackPoint = Low16(Control<UI_NumberEdit>("enInputBlackPoint").GetIntValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnInputWhitePointChanged(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    prefs_.inputWhitePoint = Low16(Control<UI_NumberEdit>("enInputWhitePoint").GetIntValue());
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnLogConversionChanged(orvui::ui::NodeMessage* message) {
    CheckButtonMessage(message);
    prefs_.logConversion = Control<UI_Checkbox>("cbLogConversion").GetValue() == 1 ? 1 : 0;
    UpdatePresetPopup();
}

void ImporterDPXPrefsDialogImpl::OnUnitsChanged(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    if (initialized_) {
        prefs_.units = UnitsOfItem(Control<UI_Popup>("pmUnits").GetValue());
    }
    UpdateControls();
}

void ImporterDPXPrefsDialogImpl::OnFileFormatChanged(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    prefs_.fileFormat = Control<UI_RadioButton>("rbDPX").GetValue() == 1 ? 1 : 0;
}

void ImporterDPXPrefsDialogImpl::OnOK(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    if (!dataExchange_) throw ZRT::NullInterfaceException();
    // Input black at or above input white makes every frame flat black (or a
    // hard threshold): refused, the dialog stays open and nothing is handed
    // back. Converted points may cross: an inverted ramp is defined.
    if (prefs_.inputBlackPoint >= prefs_.inputWhitePoint) {
        if (auto dialog = GetView())
            dialog->Alert(CrossedInputPointsText(prefs_), {"enInputBlackPoint", "enInputWhitePoint"});
        return;
    }
    dataExchange_->SetPrefs(prefs_);
    if (auto dialog = GetView()) dialog->Close();
}

void ImporterDPXPrefsDialogImpl::OnCancel(orvui::ui::NodeMessage* message) {
    CheckControlMessage(message);
    if (!dataExchange_) throw ZRT::NullInterfaceException();
    dataExchange_->SetCancelled();
    if (auto dialog = GetView()) dialog->Close();
}
