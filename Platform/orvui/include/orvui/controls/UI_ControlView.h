#pragma once
#include "orvui/ui/MessageT.h"
#include "orvui/ui/UI_Node.h"

#include <vector>

namespace orvui::controls {

// A node the user can see and act on. Subscribers hear of changes made by
// user actions only: a value set by code notifies nobody, so handlers that
// write controls never call each other.
class UI_ControlView : public ui::UI_Node {
public:
    // Subscribes a handler; handlers are called in the order of subscription.
    void NotifyWhenChanged(const ui::ChangeHandlerPtr& handler);
    std::size_t GetHandlerCount() const { return handlers_.size(); }

protected:
    // Calls every handler, one at a time; an error raised by one leaves here.
    void NotifyChanged(ui::NodeMessage& message);

private:
    std::vector<ui::ChangeHandlerPtr> handlers_;
};

} // namespace orvui::controls
