#pragma once
#include "ConversionTable.h"

#include <string>

// A conversion table as a 1D LUT other tools apply: from the normalised code
// (code / top code) to the level, every entry, levels above 1 kept.
enum class LutFormat { Cube, Spi1d, Clf, Unknown };

// By the file's extension, without regard to case.
LutFormat LutFormatFor(const std::string& path);

// The file's text; title names what it converts.
std::string LutText(const ConversionTable& table, LutFormat format, const std::string& title);
