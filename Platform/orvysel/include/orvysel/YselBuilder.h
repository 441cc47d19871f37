#pragma once
#include "orvysel/YselScript.h"
#include "orvui/ui/UI_Dialog.h"

namespace orvysel {

// Builds the control tree of a parsed layout. Element kinds:
//   containers: orv_dialog (the view only), orv_groupbox, orv_radio_button_group
//   leaves:     orv_popup, orv_number_edit, orv_checkbox, orv_radio_button,
//               orv_button, orv_static_text, orv_ok_cancel_row
// Label texts ("label" or "name") that are localisation keys go through the
// host's localizer. An unknown kind, children under a leaf or a property
// value of the wrong sort raise YselParseError at the element's line.
orvui::ui::UI_DialogPtr BuildYselDialog(const YselLayout& layout);

} // namespace orvysel
