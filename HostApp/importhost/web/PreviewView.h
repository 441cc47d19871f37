#pragma once
#include "hostlib/Clip.h"

#include <cstdint>
#include <string>
#include <vector>

// The importer's first offered layout for the record, reduced to 8-bit RGB
// (RGBA for a clip with alpha; alphaAlone: its alpha as grey RGB) and fitted
// inside maxWidth x maxHeight (0 x 0: its own size), as a PNG.
bool PreviewPng(hostlib::Clip& clip, const std::vector<uint8_t>& record, int maxWidth, int maxHeight, bool hasAlpha,
                bool alphaAlone, std::string& png, std::string& error);
