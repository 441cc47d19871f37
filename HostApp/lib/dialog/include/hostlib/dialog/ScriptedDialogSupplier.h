#pragma once
#include "orvui/drawbot/SupplierInterface.h"
#include "orvui/ui/UI_Dialog.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostlib::dialog {

// One thing a user does in a dialog, aimed at a control by its identifier.
struct DialogAction {
    enum class Kind {
        kChooseItem,   // popup: the item with this text
        kChooseNamed,  // popup: the item with this command-line name (ItemName)
        kChooseIndex,  // popup: the item at this index
        kTypeNumber,   // number edit: type this text and confirm it
        kToggle,       // checkbox
        kSetCheck,     // checkbox: checked or not, toggled only when it differs
        kSelect,       // radio button
        kPress,        // button
        kPressOk,      // the dialog's OK button (Enter)
        kPressCancel,  // the dialog's cancel button (Escape)
        kInspect,      // no user action: hands the dialog to a callback
    };
    Kind kind = Kind::kPressOk;
    std::string control;
    std::string text;
    int32_t index = -1;
    bool on = false;       // kSetCheck: the state wanted
    bool anew = false;     // kChooseNamed: pick the item even when it is the current one
    std::function<void(orvui::ui::UI_Dialog&)> inspect;

    static DialogAction ChooseItem(std::string control, std::string itemText);
    // anew: when the item is already chosen, another item is chosen first,
    // so the dialog reacts to the choice as to any other.
    static DialogAction ChooseNamed(std::string control, std::string name, bool anew = false);
    static DialogAction ChooseIndex(std::string control, int32_t index);
    static DialogAction TypeNumber(std::string control, std::string text);
    static DialogAction Toggle(std::string control);
    static DialogAction SetCheck(std::string control, bool on);
    static DialogAction Select(std::string control);
    static DialogAction Press(std::string control);
    static DialogAction PressOk();
    static DialogAction PressCancel();
    static DialogAction Inspect(std::function<void(orvui::ui::UI_Dialog&)> callback);
};

// An item's text as a command-line name: lower case, each run of blanks or
// punctuation one hyphen ("Full Range" gives "full-range").
std::string ItemName(const std::string& itemText);

// Plays a list of user actions against a dialog, through the same user
// operations a person's presenter uses, so the controls check them alike.
// A run stops when the dialog closes, or at the first action the dialog
// refuses (unknown control, wrong kind, hidden, value out of range), which
// ends the run as closed without either button. Actions left when the list
// runs out end it the same way. An action the dialog takes but answers with
// an alert (ui::UI_Dialog::Alert) is refused the same way. Every run plays the whole list again.
class ScriptedDialogSupplier : public orvui::drawbot::SupplierInterface {
public:
    explicit ScriptedDialogSupplier(std::vector<DialogAction> actions);
    void RunModal(orvui::ui::UI_Dialog& dialog) override;

    // Of the last run.
    int GetRunCount() const { return runs_; }
    std::size_t GetPlayedCount() const { return played_; }
    bool WasRefused() const { return refused_; }
    // "enGamma: Enter a number from 0.01 to 5 with up to 4 decimal places."
    const std::string& GetRefusal() const { return refusal_; }
    // The dialog's own alert when it was the dialog that refused (OK with
    // settings it does not accept), else empty; also in GetRefusal.
    const std::string& GetAlert() const { return alert_; }
    // The controls that alert is about, as the dialog named them.
    const std::vector<std::string>& GetAlertControls() const { return alertControls_; }
    // How the last run ended; kOpen before the first.
    orvui::ui::DialogResult GetResult() const { return result_; }

    // Applies one action; false and a reason when the dialog refuses it.
    static bool Apply(orvui::ui::UI_Dialog& dialog, const DialogAction& action, std::string& refusal);

private:
    std::vector<DialogAction> actions_;
    int runs_ = 0;
    std::size_t played_ = 0;
    bool refused_ = false;
    std::string refusal_;
    std::string alert_;
    std::vector<std::string> alertControls_;
    orvui::ui::DialogResult result_ = orvui::ui::DialogResult::kOpen;
};

} // namespace hostlib::dialog
