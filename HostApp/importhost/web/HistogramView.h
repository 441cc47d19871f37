#pragma once
#include "hostlib/Plugin.h"

#include <memory>
#include <string>

// JSON of a frame's input codes per channel, {"top", "binWidth", "bins":
// [R, G, B]}, as the importer reads them; "null" when it cannot be read.
std::string HistogramJson(const std::shared_ptr<hostlib::Plugin>& plugin, const std::string& path, int bitDepth);
