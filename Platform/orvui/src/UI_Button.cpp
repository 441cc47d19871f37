/*
 * A press runs the button's handlers before UserPress returns, and meanwhile the enclosing dialog
 * records the button, so a handler calling Close() gets the matching result. The row only builds
 * and places its two buttons; the dialog must still be given them through SetOkButton and
 * SetCancelButton.
 */
#include "orvui/controls/UI_Button.h"

#include "orvcore/config/Localizer.h"
#include "orvui/controls/UI_ControlMessages.h"
#include "orvui/ui/UI_Dialog.h"

namespace orvui::controls {

bool UI_Button::UserPress() {
    if (!IsVisible()) return false;
    // The dialog learns which button a close comes from while it is pressed.
    ui::UI_Dialog* dialog = FindDialog();
    struct PressScope {
        ui::UI_Dialog* dialog;
        UI_Button* previous;
        PressScope(ui::UI_Dialog* d, UI_Button* b) : dialog(d), previous(d ? d->pressing_ : nullptr) {
            if (dialog) dialog->pressing_ = b;
        }
        // Runs even when a handler throws. Restoring the previous button, not null, keeps the
        // outer press on record when a handler presses another button.
        ~PressScope() {
            if (dialog) dialog->pressing_ = previous;
        }
    } scope(dialog, this);
    UI_ControlChangedMessage message(this);
    NotifyChanged(message);
    return true;
}

UI_OkCancelRow::UI_OkCancelRow() : ok_(new UI_Button), cancel_(new UI_Button) {
    const auto& localizer = orvcore::config::Localizer::Get();
    ok_->SetIdentifier("okButton");
    ok_->SetText(localizer.Lookup("$$$/orvui/controls/OKButton=OK"));
    cancel_->SetIdentifier("cancelButton");
    cancel_->SetText(localizer.Lookup("$$$/orvui/controls/CancelButton=Cancel"));
    EditLayoutHints().placement = ui::LayoutHints::Placement::kRow;
    AddChild(ok_);
    AddChild(cancel_);
}

} // namespace orvui::controls
