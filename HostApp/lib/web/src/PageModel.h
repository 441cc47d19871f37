#pragma once
#include "hostlib/dialog/ScriptedDialogSupplier.h"
#include "orvui/ui/UI_Dialog.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The dialog as the web page draws it, and what the page sends back.
namespace hostlib::dialog::web {

// The visible controls in layout order: group frames, controls with their
// label, value and limits, button rows.
nlohmann::json DialogModel(orvui::ui::UI_Dialog& dialog);

// A user action from the page: {"id": control, "do": "type"|"choose"|"check"|
// "select"|"press", "text", "index", "on"}; nullopt for anything else.
std::optional<DialogAction> ActionFromPage(const nlohmann::json& request);

// Whether the action closes the dialog when taken (a button).
bool IsPress(const DialogAction& action);

} // namespace hostlib::dialog::web
