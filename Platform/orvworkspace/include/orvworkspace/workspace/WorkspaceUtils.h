#pragma once
#include "orvui/ui/UI_Node.h"

#include <boost/intrusive_ptr.hpp>

namespace orvworkspace::workspace {

// A top-level window of the host application; its node text is the title.
class TopLevelWindow : public orvui::ui::UI_Node {};

using TopLevelWindowPtr = boost::intrusive_ptr<TopLevelWindow>;

class WorkspaceUtils {
public:
    // The host's main window, or null when it has none (the default).
    static TopLevelWindowPtr FindMainTopLevelWindow();

    // Host-side setting: the window FindMainTopLevelWindow answers from now
    // on (null: none).
    static void SetMainTopLevelWindow(TopLevelWindowPtr window);
};

} // namespace orvworkspace::workspace
