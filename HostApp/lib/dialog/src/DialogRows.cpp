/*
 * Flattens a dialog's tree of nodes into a list of screen rows and derives the focus order from
 * that list, so the focus moves through the controls in the order they are listed. The rows hold
 * plain pointers into the tree, so they serve only while its nodes live and must be built again
 * when visibility changes. The text helpers count code points, not bytes, to keep columns aligned.
 */
#include "hostlib/dialog/DialogRows.h"

#include "ZRTFoundation/StringUtils.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_GroupBox.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/controls/UI_RadioButton.h"

#include <algorithm>

namespace hostlib::dialog::detail {
namespace {

using namespace orvui;

bool IsLeafControl(const ui::UI_Node* n) {
    return dynamic_cast<const controls::UI_Popup*>(n) || dynamic_cast<const controls::UI_NumberEdit*>(n) ||
           dynamic_cast<const controls::UI_Checkbox*>(n) || dynamic_cast<const controls::UI_RadioButton*>(n) ||
           dynamic_cast<const controls::UI_StaticText*>(n);
}

// Walks depth first in child order. A hidden node is skipped with everything below it, and only a
// frame raises the depth.
void Walk(ui::UI_Node& node, int depth, std::vector<DialogRow>& rows) {
    for (const auto& childPtr : node.GetChildren()) {
        ui::UI_Node* child = childPtr.get();
        if (child->IsHidden()) continue;
        if (auto* group = dynamic_cast<controls::UI_GroupBox*>(child)) {
            rows.push_back({DialogRow::Kind::kGroupTop, depth, group, {}});
            Walk(*group, depth + 1, rows);
            rows.push_back({DialogRow::Kind::kGroupBottom, depth, group, {}});
        } else if (auto* radios = dynamic_cast<controls::UI_RadioButtonGroup*>(child);
                   radios && radios->GetLayoutHints().showBorder) {
            rows.push_back({DialogRow::Kind::kGroupTop, depth, radios, {}});
            Walk(*radios, depth + 1, rows);
            rows.push_back({DialogRow::Kind::kGroupBottom, depth, radios, {}});
        } else if (auto* button = dynamic_cast<controls::UI_Button*>(child)) {
            rows.push_back({DialogRow::Kind::kButtons, depth, button, {button}});
        } else if (dynamic_cast<controls::UI_OkCancelRow*>(child)) {
            DialogRow row{DialogRow::Kind::kButtons, depth, child, {}};
            for (const auto& b : child->GetChildren())
                if (auto* rowButton = dynamic_cast<controls::UI_Button*>(b.get()); rowButton && !rowButton->IsHidden())
                    row.buttons.push_back(rowButton);
            // A row whose buttons are all hidden is left out, so no blank line remains.
            if (!row.buttons.empty()) rows.push_back(std::move(row));
        } else if (IsLeafControl(child)) {
            rows.push_back({DialogRow::Kind::kControl, depth, child, {}});
        } else {
            // Containers without a frame land here, among them a radio group with no border; their
            // children stay at the same depth.
            Walk(*child, depth, rows);
        }
    }
}

} // namespace

std::vector<DialogRow> BuildDialogRows(ui::UI_Dialog& dialog) {
    std::vector<DialogRow> rows;
    if (!dialog.IsHidden()) Walk(dialog, 0, rows);
    return rows;
}

// A button row gives one stop per button; frames and static text give none.
std::vector<ui::UI_Node*> FocusOrder(const std::vector<DialogRow>& rows) {
    std::vector<ui::UI_Node*> order;
    for (const auto& row : rows) {
        if (row.kind == DialogRow::Kind::kButtons) {
            order.insert(order.end(), row.buttons.begin(), row.buttons.end());
        } else if (row.kind == DialogRow::Kind::kControl && !dynamic_cast<controls::UI_StaticText*>(row.node)) {
            order.push_back(row.node);
        }
    }
    return order;
}

int TextWidth(const std::string& utf8) {
    int width = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte accented
    // letter is one column.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++width;
    return width;
}

std::string FitText(const std::string& utf8, int width) {
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = 1;
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the sequence, so a cut falls between characters and
        // not inside one.
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        if (used >= width) break;
        // append stops at the end of the string, so a sequence cut short there is not read past
        // it.
        out.append(utf8, i, len);
        ++used;
        i += len;
    }
    out.append(static_cast<std::size_t>(std::max(0, width - used)), ' ');
    return out;
}

std::string NodeText(const ui::UI_Node& node) { return ZRT::MakeStdString(node.GetText()); }

} // namespace hostlib::dialog::detail
