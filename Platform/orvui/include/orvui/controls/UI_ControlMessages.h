#pragma once
#include "orvui/ui/MessageT.h"
#include "orvui/ui/UI_Node.h"

namespace orvui::controls {

// Sent after a user action changed a control (or pressed a button).
class UI_ControlChangedMessage : public ui::MessageT<ui::UI_Node> {
public:
    using ui::MessageT<ui::UI_Node>::MessageT;
};

// Sent after the user toggled a checkbox.
class UI_ButtonChangedMessage : public UI_ControlChangedMessage {
public:
    using UI_ControlChangedMessage::UI_ControlChangedMessage;
};

} // namespace orvui::controls
