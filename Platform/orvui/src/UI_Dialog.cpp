/*
 * Turns the button recorded at the first Close() into the result of a modal run, which RunModal
 * resets at its start.
 */
#include "orvui/ui/UI_Dialog.h"

namespace orvui::ui {

void UI_Dialog::Close() {
    if (result_ != DialogResult::kOpen) return;
    // Without the null test, a dialog with no OK button would report kOk for a close outside any
    // press.
    if (pressing_ && pressing_ == ok_.get())
        result_ = DialogResult::kOk;
    else if (pressing_ && pressing_ == cancel_.get())
        result_ = DialogResult::kCancel;
    else
        result_ = DialogResult::kClosed;
}

DialogResult UI_Dialog::RunModal(const drawbot::SupplierPtr& supplier) {
    result_ = DialogResult::kOpen;
    pressing_ = nullptr;
    if (supplier) supplier->RunModal(*this);
    if (!IsClosed()) {
        pressing_ = nullptr;
        Close();
    }
    return result_;
}

} // namespace orvui::ui
