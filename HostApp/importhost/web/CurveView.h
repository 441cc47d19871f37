#pragma once
#include "hostlib/Plugin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// JSON of the levels the importer delivers under a record for codes across
// the clip's depth, {"top", "codes", "values"}, or {"error"} when it gives
// none.
std::string CurveJson(const std::shared_ptr<hostlib::Plugin>& plugin, int bitDepth, const std::vector<uint8_t>& record);
