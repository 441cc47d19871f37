#pragma once
#include "orvui/drawbot/SupplierInterface.h"

namespace orvui::ui {

// Process-wide state of the control library.
class UI_NodeManager {
public:
    // The one manager; the argument is reserved (callers pass false).
    static UI_NodeManager& Get(bool reserved);

    // The presenter the host installed, or null: a dialog run without a
    // presenter shows nothing and ends as closed without either button.
    drawbot::SupplierPtr GetDefaultDrawSupplier() const;

    // Host-side setting: the presenter dialogs get from now on (null: none).
    void SetDefaultDrawSupplier(drawbot::SupplierPtr supplier);

private:
    UI_NodeManager() = default;
};

} // namespace orvui::ui
