#pragma once
#include "hostlib/ClipSession.h"
#include "hostlib/dialog/ScriptedDialogSupplier.h"

#include <memory>
#include <string>
#include <vector>

// settings --export-lut: the conversion of the clip's record, or of the
// record the dialog's actions would store, written as a LUT file. Nothing is
// stored. The exit status (0, 1, or 2 for a refused action or a bad name);
// refusal is set when the dialog refused an action.
int ExportConversion(const std::shared_ptr<hostlib::Plugin>& plugin, hostlib::ClipSession& session,
                     const std::string& argument, std::vector<hostlib::dialog::DialogAction> actions,
                     const std::string& path, std::string& refusal);
