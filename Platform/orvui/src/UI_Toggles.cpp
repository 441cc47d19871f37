#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_ControlMessages.h"
#include "orvui/controls/UI_RadioButton.h"

namespace orvui::controls {
namespace {

void DeselectBelow(ui::UI_Node& node, const UI_RadioButton* keep) {
    for (const auto& child : node.GetChildren()) {
        if (auto* radio = dynamic_cast<UI_RadioButton*>(child.get())) {
            if (radio != keep && radio->GetValue() != 0) radio->SetValue(0);
        } else if (!dynamic_cast<UI_RadioButtonGroup*>(child.get())) {
            DeselectBelow(*child, keep);
        }
    }
}

} // namespace

bool UI_Checkbox::UserToggle() {
    if (!IsVisible()) return false;
    value_ = value_ != 0 ? 0 : 1;
    UI_ButtonChangedMessage message(this);
    NotifyChanged(message);
    return true;
}

void UI_RadioButton::SetValue(int32_t value) {
    value_ = value != 0 ? 1 : 0;
    if (value_) DeselectOthers();
}

bool UI_RadioButton::UserSelect() {
    if (!IsVisible()) return false;
    if (value_ != 0) return true;
    SetValue(1);
    UI_ControlChangedMessage message(this);
    NotifyChanged(message);
    return true;
}

void UI_RadioButton::DeselectOthers() {
    // The group is the nearest radio group above, or else the parent.
    ui::UI_Node* group = GetParent();
    for (ui::UI_Node* n = GetParent(); n; n = n->GetParent()) {
        if (dynamic_cast<UI_RadioButtonGroup*>(n)) {
            group = n;
            break;
        }
    }
    if (group) DeselectBelow(*group, this);
}

} // namespace orvui::controls
