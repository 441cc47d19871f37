#pragma once
#include "orvui/controls/UI_ControlView.h"

#include <cstdint>

namespace orvui::controls {

// A checkbox: 1 checked, 0 not. Its text is the node text.
class UI_Checkbox : public UI_ControlView {
public:
    void SetValue(int32_t value) { value_ = value != 0 ? 1 : 0; }
    int32_t GetValue() const { return value_; }

    // User action: flips the value and sends a button-changed message.
    // Refused (false) while hidden.
    bool UserToggle();

private:
    int32_t value_ = 0;
};

} // namespace orvui::controls
