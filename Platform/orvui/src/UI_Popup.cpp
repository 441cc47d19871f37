#include "orvui/controls/UI_Popup.h"

#include "orvui/controls/UI_ControlMessages.h"

namespace orvui::controls {

int32_t UI_Popup::AddItem(const orvcore::utility::UTF16String& text) {
    items_.push_back(text);
    return static_cast<int32_t>(items_.size()) - 1;
}

bool UI_Popup::UserSelect(int32_t index) {
    if (!IsVisible() || index < 0 || index >= GetItemCount()) return false;
    if (index == value_) return true;
    value_ = index;
    UI_ControlChangedMessage message(this);
    NotifyChanged(message);
    return true;
}

} // namespace orvui::controls
