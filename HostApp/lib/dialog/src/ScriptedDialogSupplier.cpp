/*
 * Plays a list of actions against a dialog by looking up the control each one aims at and calling
 * its user operation. RunModal resets the results of the last run, then hands the actions one by
 * one to Apply, which keeps no state and returns whether the dialog took the action. Because a
 * dialog may take an action and still object through an alert, RunModal clears the alert before
 * each action and reads it after. The results stay readable until the next run begins.
 */
#include "hostlib/dialog/ScriptedDialogSupplier.h"

#include "hostlib/dialog/DialogRows.h"

#include "ZRTFoundation/StringUtils.h"
#include "orvui/controls/UI_Button.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/controls/UI_RadioButton.h"

#include <cctype>

namespace hostlib::dialog {
namespace {

using namespace orvui;

// Looks up the action's control as a visible T, or returns null with the reason in refusal. The
// checks run in this order so that the reason names the first thing wrong: missing, of another
// kind, or hidden. The plain pointer returned outlives the local node, so it relies on the dialog
// keeping the control.
template <class T>
T* Find(ui::UI_Dialog& dialog, const DialogAction& action, const char* what, std::string& refusal) {
    ui::UI_NodePtr node = dialog.FindNode(action.control, true);
    if (!node) {
        refusal = action.control + ": no such control in the dialog";
        return nullptr;
    }
    T* control = dynamic_cast<T*>(node.get());
    if (!control) {
        refusal = action.control + ": not " + what;
        return nullptr;
    }
    if (!control->IsVisible()) {
        refusal = action.control + ": hidden";
        return nullptr;
    }
    return control;
}

// Shared by the OK and cancel actions, whose buttons come from the dialog itself and not from an
// identifier; null means the dialog has none.
bool PressButton(controls::UI_Button* button, const char* which, std::string& refusal) {
    if (!button) {
        refusal = std::string("the dialog has no ") + which + " button";
        return false;
    }
    if (!button->UserPress()) {
        refusal = std::string("the ") + which + " button is hidden";
        return false;
    }
    return true;
}

} // namespace

// A hyphen is held back until the next kept character, so none leads, trails or doubles: " 16 bpc
// (Linear)" gives "16-bpc-linear".
std::string ItemName(const std::string& itemText) {
    std::string name;
    bool gap = false;
    for (unsigned char c : itemText) {
        // Bytes from 0x80 up belong to UTF-8 sequences and are kept unchanged, so accented letters
        // survive but are not lowered.
        if (std::isalnum(c) || c >= 0x80) {
            if (gap && !name.empty()) name.push_back('-');
            gap = false;
            name.push_back(static_cast<char>(c < 0x80 ? std::tolower(c) : c));
        } else {
            gap = true;
        }
    }
    return name;
}

DialogAction DialogAction::ChooseItem(std::string control, std::string itemText) {
    DialogAction a;
    a.kind = Kind::kChooseItem;
    a.control = std::move(control);
    a.text = std::move(itemText);
    return a;
}

DialogAction DialogAction::ChooseNamed(std::string control, std::string name, bool anew) {
    DialogAction a;
    a.kind = Kind::kChooseNamed;
    a.control = std::move(control);
    a.text = std::move(name);
    a.anew = anew;
    return a;
}

DialogAction DialogAction::ChooseIndex(std::string control, int32_t index) {
    DialogAction a;
    a.kind = Kind::kChooseIndex;
    a.control = std::move(control);
    a.index = index;
    return a;
}

DialogAction DialogAction::TypeNumber(std::string control, std::string text) {
    DialogAction a;
    a.kind = Kind::kTypeNumber;
    a.control = std::move(control);
    a.text = std::move(text);
    return a;
}

DialogAction DialogAction::Toggle(std::string control) {
    DialogAction a;
    a.kind = Kind::kToggle;
    a.control = std::move(control);
    return a;
}

DialogAction DialogAction::SetCheck(std::string control, bool on) {
    DialogAction a;
    a.kind = Kind::kSetCheck;
    a.control = std::move(control);
    a.on = on;
    return a;
}

DialogAction DialogAction::Select(std::string control) {
    DialogAction a;
    a.kind = Kind::kSelect;
    a.control = std::move(control);
    return a;
}

DialogAction DialogAction::Press(std::string control) {
    DialogAction a;
    a.kind = Kind::kPress;
    a.control = std::move(control);
    return a;
}

// The defaults of DialogAction already describe this action, as its kind starts as kPressOk.
DialogAction DialogAction::PressOk() { return DialogAction{}; }

DialogAction DialogAction::PressCancel() {
    DialogAction a;
    a.kind = Kind::kPressCancel;
    return a;
}

DialogAction DialogAction::Inspect(std::function<void(orvui::ui::UI_Dialog&)> callback) {
    DialogAction a;
    a.kind = Kind::kInspect;
    a.inspect = std::move(callback);
    return a;
}

ScriptedDialogSupplier::ScriptedDialogSupplier(std::vector<DialogAction> actions) : actions_(std::move(actions)) {}

bool ScriptedDialogSupplier::Apply(ui::UI_Dialog& dialog, const DialogAction& action, std::string& refusal) {
    using Kind = DialogAction::Kind;
    switch (action.kind) {
    case Kind::kChooseItem: {
        auto* popup = Find<controls::UI_Popup>(dialog, action, "a popup", refusal);
        if (!popup) return false;
        // The text must match exactly and the first match wins. Separators are passed over, so an
        // empty text finds no item instead of choosing one.
        const auto& items = popup->GetItems();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (ZRT::MakeStdString(items[i]) == action.text && !detail::IsSeparator(*popup, static_cast<int>(i)))
                return popup->UserSelect(static_cast<int32_t>(i));
        refusal = action.control + ": no item \"" + action.text + "\"";
        return false;
    }
    case Kind::kChooseNamed: {
        auto* popup = Find<controls::UI_Popup>(dialog, action, "a popup", refusal);
        if (!popup) return false;
        const auto& items = popup->GetItems();
        for (int32_t i = 0; i < popup->GetItemCount(); ++i) {
            if (ItemName(ZRT::MakeStdString(items[static_cast<std::size_t>(i)])) != action.text) continue;
            if (action.anew && popup->GetValue() == i) {
                // The detour for an item already chosen: item 0 goes by way of 1, the others by
                // way of 0. With a single item there is no detour and it is simply selected again.
                const int32_t other = i == 0 ? 1 : 0;
                if (other < popup->GetItemCount() && !popup->UserSelect(other)) return false;
            }
            return popup->UserSelect(i);
        }
        refusal = action.control + ": no item named \"" + action.text + "\"";
        return false;
    }
    case Kind::kChooseIndex: {
        auto* popup = Find<controls::UI_Popup>(dialog, action, "a popup", refusal);
        if (!popup) return false;
        // Separators are tested ahead of UserSelect to give a reason of their own; the range check
        // comes first because IsSeparator indexes the list directly.
        if (action.index >= 0 && action.index < popup->GetItemCount() && detail::IsSeparator(*popup, action.index)) {
            refusal = action.control + ": the item at index " + std::to_string(action.index) + " is a separator";
            return false;
        }
        if (!popup->UserSelect(action.index)) {
            refusal = action.control + ": no item at index " + std::to_string(action.index);
            return false;
        }
        return true;
    }
    case Kind::kTypeNumber: {
        auto* edit = Find<controls::UI_NumberEdit>(dialog, action, "a number field", refusal);
        if (!edit) return false;
        const auto entry = edit->UserEnterText(action.text);
        if (!entry.accepted) refusal = action.control + ": " + entry.message;
        return entry.accepted;
    }
    case Kind::kToggle: {
        auto* box = Find<controls::UI_Checkbox>(dialog, action, "a checkbox", refusal);
        return box && box->UserToggle();
    }
    case Kind::kSetCheck: {
        auto* box = Find<controls::UI_Checkbox>(dialog, action, "a checkbox", refusal);
        if (!box) return false;
        // A box already in the wanted state counts as done without a user operation.
        return (box->GetValue() != 0) == action.on || box->UserToggle();
    }
    case Kind::kSelect: {
        auto* radio = Find<controls::UI_RadioButton>(dialog, action, "a radio button", refusal);
        return radio && radio->UserSelect();
    }
    case Kind::kPress: {
        auto* button = Find<controls::UI_Button>(dialog, action, "a button", refusal);
        return button && button->UserPress();
    }
    case Kind::kPressOk: return PressButton(dialog.GetOkButton(), "OK", refusal);
    case Kind::kPressCancel: return PressButton(dialog.GetCancelButton(), "cancel", refusal);
    case Kind::kInspect:
        if (action.inspect) action.inspect(dialog);
        return true;
    }
    // Reached only by a kind outside the enumeration, since each case above returns.
    refusal = "unknown action";
    return false;
}

void ScriptedDialogSupplier::RunModal(ui::UI_Dialog& dialog) {
    ++runs_;
    played_ = 0;
    refused_ = false;
    refusal_.clear();
    alert_.clear();
    alertControls_.clear();
    result_ = ui::DialogResult::kOpen;
    for (const auto& action : actions_) {
        // An earlier action may have closed the dialog; those left are neither played nor counted.
        if (dialog.IsClosed()) break;
        // Counted before it is applied, so a refusal of the third action leaves a count of 3.
        ++played_;
        // An alert left from before would otherwise be taken for the answer to this action.
        dialog.ClearAlert();
        if (!Apply(dialog, action, refusal_)) {
            refused_ = true;
            break;
        }
        // The dialog took the action but said no to it (a refused OK).
        if (!dialog.IsClosed() && !dialog.GetAlert().empty()) {
            refused_ = true;
            refusal_ = alert_ = dialog.GetAlert();
            alertControls_ = dialog.GetAlertControls();
            dialog.ClearAlert();
            break;
        }
    }
    // A dialog still open here, whether it refused or the actions ran out, is recorded as kClosed;
    // this sets only the stored result and does not close the dialog.
    result_ = dialog.IsClosed() ? dialog.GetResult() : ui::DialogResult::kClosed;
}

} // namespace hostlib::dialog
