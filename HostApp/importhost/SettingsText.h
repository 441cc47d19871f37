#pragma once
#include "Json.h"
#include "hostlib/Plugin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How importhost shows a clip's settings record: the preset it matches, or
// the values. The record is the importer's: what its dialog makes of it (the
// preset it matches, the converted points in the dialog's units) is asked of
// that dialog, run on a copy and cancelled.

// The importer whose dialog is asked, once it is loaded. Held weakly: the
// command that loaded it decides how long it stays.
void AskSettingsDialogOf(const std::shared_ptr<hostlib::Plugin>& importer);

// Empty when the dialog cannot show the record.
std::string PresetNameOf(const std::vector<uint8_t>& record);
// The preset name, or a short description of a record that is no current one.
std::string SettingsName(const std::vector<uint8_t>& record);
std::string DescribeSettings(const std::vector<uint8_t>& record);
Json SettingsToJson(const std::vector<uint8_t>& record);
// What is wrong with a stored record that the importer still uses as it is
// (input black at or above input white: flat black frames, or a hard
// threshold when equal), or empty.
std::string SettingsWarning(const std::vector<uint8_t>& record);
