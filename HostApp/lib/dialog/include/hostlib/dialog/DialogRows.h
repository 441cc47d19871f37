#pragma once
#include "orvui/controls/UI_Button.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/ui/UI_Dialog.h"

#include <string>
#include <vector>

// The visible part of a dialog as lines of a text screen: group frames,
// one line per control and button rows. Hidden nodes give no line.
namespace hostlib::dialog::detail {

struct DialogRow {
    enum class Kind { kGroupTop, kGroupBottom, kControl, kButtons };
    Kind kind = Kind::kControl;
    int depth = 0;                                  // enclosing frames
    orvui::ui::UI_Node* node = nullptr;             // the control or the group
    std::vector<orvui::controls::UI_Button*> buttons;  // kButtons
};

std::vector<DialogRow> BuildDialogRows(orvui::ui::UI_Dialog& dialog);

// Controls that take the focus, in the order of the rows.
std::vector<orvui::ui::UI_Node*> FocusOrder(const std::vector<DialogRow>& rows);

// Display width of UTF-8 text (one column per code point), and the text cut
// or padded to a width.
int TextWidth(const std::string& utf8);
std::string FitText(const std::string& utf8, int width);

std::string NodeText(const orvui::ui::UI_Node& node);

// An empty popup item only separates the items around it: it cannot be
// chosen. index is one of the popup's items.
inline bool IsSeparator(const orvui::controls::UI_Popup& popup, int index) {
    return popup.GetItems()[static_cast<std::size_t>(index)].empty();
}

} // namespace hostlib::dialog::detail
