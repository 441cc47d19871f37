#pragma once
#include "orvui/controls/UI_ControlView.h"

#include <boost/intrusive_ptr.hpp>

namespace orvui::controls {

// A push button; its text is the node text.
class UI_Button : public UI_ControlView {
public:
    // User action: presses the button and sends a control-changed message.
    // Refused (false) while the button is hidden.
    bool UserPress();
};

using UI_ButtonPtr = boost::intrusive_ptr<UI_Button>;

// The standard row of a dialog: an OK button "okButton" and a cancel button
// "cancelButton", in that order, with the library's localised texts.
class UI_OkCancelRow : public UI_ControlView {
public:
    UI_OkCancelRow();
    UI_Button* GetOkButton() const { return ok_.get(); }
    UI_Button* GetCancelButton() const { return cancel_.get(); }

private:
    UI_ButtonPtr ok_;
    UI_ButtonPtr cancel_;
};

} // namespace orvui::controls
