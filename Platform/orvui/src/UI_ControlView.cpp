#include "orvui/controls/UI_ControlView.h"

namespace orvui::controls {

void UI_ControlView::NotifyWhenChanged(const ui::ChangeHandlerPtr& handler) {
    if (handler) handlers_.push_back(handler);
}

void UI_ControlView::NotifyChanged(ui::NodeMessage& message) {
    // A handler may subscribe further handlers; they hear the next change.
    const auto handlers = handlers_;
    for (const auto& handler : handlers)
        if (*handler) (*handler)(&message);
}

} // namespace orvui::controls
