#pragma once
#include <boost/shared_ptr.hpp>

namespace orvui::ui { class UI_Dialog; }

namespace orvui::drawbot {

// Presents dialogs to the user: shows a dialog and turns what the user does
// into the controls' user actions until the dialog is closed or the supplier
// can show it no longer. Errors raised by the dialog's handlers pass through.
class SupplierInterface {
public:
    virtual ~SupplierInterface();
    virtual void RunModal(ui::UI_Dialog& dialog) = 0;
};

using SupplierPtr = boost::shared_ptr<SupplierInterface>;

} // namespace orvui::drawbot
