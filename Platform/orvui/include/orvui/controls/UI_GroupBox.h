#pragma once
#include "orvui/controls/UI_ControlView.h"

#include <string>

namespace orvui::controls {

// A framed group of controls; its header text is the node text.
class UI_GroupBox : public UI_ControlView {
public:
    // How the header is drawn ("static_text", or empty for none).
    const std::string& GetHeaderType() const { return headerType_; }
    void SetHeaderType(std::string type) { headerType_ = std::move(type); }

private:
    std::string headerType_;
};

// A line of text.
class UI_StaticText : public UI_ControlView {};

} // namespace orvui::controls
