#pragma once
#include "hostlib/dialog/ScriptedDialogSupplier.h"

#include <span>
#include <string>
#include <vector>

// The settings a person edits in the importer's dialog by name, as
// `settings --set FIELD=VALUE` and the scripting module take them.

struct EditableField {
    const char* name;     // input-black, gamma, log, units, ...
    const char* control;  // the dialog's control
    const char* help;     // what it does, for the dialog's help line
};
std::span<const EditableField> EditableFields();

// The dialog session the choices describe: the preset (empty: none) first,
// then units (the converted points are typed in them), then the other fields
// ("FIELD=VALUE" each), then OK when ok. False and a reason for a field or
// value the host cannot put into the dialog.
bool SettingsActions(const std::string& preset, const std::vector<std::string>& sets, bool ok,
                     std::vector<hostlib::dialog::DialogAction>& actions, std::string& error);

// A refusal of the dialog ("enGamma: Enter a number ...") with the field's
// name in place of its control ("gamma: Enter a number ...").
std::string FieldNameOf(const std::string& refusal);
