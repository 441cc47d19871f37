#pragma once
#include "Json.h"

#include <cstdint>
#include <string>
#include <vector>

// How importhost shows a clip's settings record: the preset it matches, or
// the values.
std::string PresetNameOf(const std::vector<uint8_t>& record);
// The preset name, or a short description of a record that is no current one.
std::string SettingsName(const std::vector<uint8_t>& record);
std::string DescribeSettings(const std::vector<uint8_t>& record);
void SettingsToJson(Json& json, const std::vector<uint8_t>& record);
