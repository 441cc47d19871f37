#pragma once
#include "hostlib/dialog/ScriptedDialogSupplier.h"
#include "orvui/drawbot/SupplierInterface.h"
#include "orvui/ui/UI_Dialog.h"

#include <boost/shared_ptr.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace hostlib::dialog {

// Shows dialogs to a person in a text terminal (ncurses): the title, what
// the dialog edits, the group boxes with their headers, every visible
// control with its label and value, and a help line for the focused field.
// Tab and Shift-Tab move the focus round the dialog, the arrow keys move it
// without wrapping; Space opens a popup's list (whose empty items separate
// groups of items and are passed over), toggles a checkbox, selects a radio
// button or presses a button; typing into a number field edits it and the
// value is checked against the field's limits when confirmed (Enter, or
// moving on). Enter presses the OK button, after taking a value being typed;
// Escape the cancel button. Ctrl-C, as a key or as SIGINT, closes the dialog
// without either button and counts as an interrupt. A window too small for
// the dialog says so until it is made larger (Escape still cancels). The
// terminal is restored however the run ends.
class TerminalDialogSupplier : public orvui::drawbot::SupplierInterface {
public:
    // The terminal on these streams (default: standard input and output).
    explicit TerminalDialogSupplier(std::FILE* in = stdin, std::FILE* out = stdout) : in_(in), out_(out) {}
    void RunModal(orvui::ui::UI_Dialog& dialog) override;

    // What the dialog edits, shown under the title as "label: name".
    void SetSubject(std::string label, std::string name) {
        subjectLabel_ = std::move(label);
        subjectName_ = std::move(name);
    }
    // What a control does, by its identifier, shown while it has the focus.
    void SetFieldHelp(std::map<std::string, std::string> help) { help_ = std::move(help); }
    // Choices made before the person sees the dialog (a preset, typed
    // values), played as the scripted presenter plays them. One the dialog
    // refuses ends the run as closed, with the reason in GetRefusal.
    void SetOpening(std::vector<DialogAction> opening) { opening_ = std::move(opening); }
    const std::string& GetRefusal() const { return refusal_; }

    // How the last run ended: kOpen when the dialog could not be shown.
    orvui::ui::DialogResult GetResult() const { return result_; }
    // Whether the last run ended by Ctrl-C.
    bool WasInterrupted() const { return interrupted_; }

private:
    std::FILE* in_;
    std::FILE* out_;
    std::string subjectLabel_;
    std::string subjectName_;
    std::map<std::string, std::string> help_;
    std::vector<DialogAction> opening_;
    std::string refusal_;
    orvui::ui::DialogResult result_ = orvui::ui::DialogResult::kOpen;
    bool interrupted_ = false;
};

// Makes the terminal dialog the host's dialog presenter when standard input
// and output are both terminals; answers it, or null when it did not.
boost::shared_ptr<TerminalDialogSupplier> InstallTerminalDialogIfInteractive();

} // namespace hostlib::dialog
