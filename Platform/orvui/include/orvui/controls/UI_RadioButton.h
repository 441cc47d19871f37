#pragma once
#include "orvui/controls/UI_ControlView.h"

#include <cstdint>

namespace orvui::controls {

// Holds radio buttons; at most one of the buttons below it is selected.
class UI_RadioButtonGroup : public UI_ControlView {};

// A radio button: 1 selected, 0 not. Selecting one (by code or by the user)
// deselects the other buttons of its group.
class UI_RadioButton : public UI_ControlView {
public:
    void SetValue(int32_t value);
    int32_t GetValue() const { return value_; }

    // User action: selects the button; a change message follows when it was
    // not selected before. Refused (false) while hidden.
    bool UserSelect();

private:
    void DeselectOthers();
    int32_t value_ = 0;
};

} // namespace orvui::controls
