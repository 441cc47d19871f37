#pragma once
#include "orvui/drawbot/SupplierInterface.h"
#include "orvui/ui/UI_Dialog.h"

#include <boost/shared_ptr.hpp>

#include <cstdio>

namespace hostlib::dialog {

// Shows dialogs to a person in a text terminal (ncurses): the title, the
// group boxes with their headers and every visible control with its label
// and value. Tab, Shift-Tab and the arrow keys move the focus; Space opens
// a popup's list, toggles a checkbox, selects a radio button or presses a
// button; typing into a number field edits it and the value is checked
// against the field's limits when confirmed (Enter, or moving on); Enter
// presses the OK button, Escape the cancel button. Ctrl-C, as a key or as
// SIGINT, closes the dialog without either button and counts as an
// interrupt. The terminal is restored however the run ends. Laid out for
// 80x24 and up.
class TerminalDialogSupplier : public orvui::drawbot::SupplierInterface {
public:
    // The terminal on these streams (default: standard input and output).
    explicit TerminalDialogSupplier(std::FILE* in = stdin, std::FILE* out = stdout) : in_(in), out_(out) {}
    void RunModal(orvui::ui::UI_Dialog& dialog) override;

    // How the last run ended: kOpen when the dialog could not be shown.
    orvui::ui::DialogResult GetResult() const { return result_; }
    // Whether the last run ended by Ctrl-C.
    bool WasInterrupted() const { return interrupted_; }

private:
    std::FILE* in_;
    std::FILE* out_;
    orvui::ui::DialogResult result_ = orvui::ui::DialogResult::kOpen;
    bool interrupted_ = false;
};

// Makes the terminal dialog the host's dialog presenter when standard input
// and output are both terminals; answers it, or null when it did not.
boost::shared_ptr<TerminalDialogSupplier> InstallTerminalDialogIfInteractive();

} // namespace hostlib::dialog
