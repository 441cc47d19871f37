#pragma once
#include "Json.h"
#include "hostlib/importer/DialogAnswers.h"

#include <cstdint>
#include <string>
#include <vector>

// How importhost shows a clip's settings record: the preset it matches, or
// the values. The record is the importer's: what its dialog makes of it is
// asked of that dialog, through the command's answers.

// Empty when the dialog cannot show the record.
std::string PresetNameOf(hostlib::importer::DialogAnswers& answers, const std::vector<uint8_t>& record);
// The preset name, or a short description of a record that is no current one.
std::string SettingsName(hostlib::importer::DialogAnswers& answers, const std::vector<uint8_t>& record);
std::string DescribeSettings(hostlib::importer::DialogAnswers& answers, const std::vector<uint8_t>& record);
Json SettingsToJson(hostlib::importer::DialogAnswers& answers, const std::vector<uint8_t>& record);
// What is wrong with a stored record that the importer still uses as it is
// (input black at or above input white: flat black frames, or a hard
// threshold when equal), or empty.
std::string SettingsWarning(const std::vector<uint8_t>& record);
