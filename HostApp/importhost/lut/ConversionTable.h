#pragma once
#include "hostlib/Plugin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the importer makes of every code of a clip's bit depth under a
// settings record, in its float layout: entry c is the level it delivers for
// code c (its transfer table; c / top code where the record changes nothing).
// Asked of the importer itself, through a ramp clip that holds each code
// once and lives in memory only.
struct ConversionTable {
    int bitDepth = 0;
    std::vector<float> levels;  // 2^bitDepth entries

    uint32_t TopCode() const { return levels.empty() ? 0 : static_cast<uint32_t>(levels.size() - 1); }
};

// The depth of the codes a clip's samples convert as: their own, 16 for
// float samples (0..1 as 16-bit codes).
int TableDepth(int fileBits);

// bitDepth is the file's. False and a reason for a depth the ramp cannot be
// made in (8, 10, 12 and 16 bits and float can), or when the importer
// refuses the record or the frame.
bool ImporterConversionTable(const std::shared_ptr<hostlib::Plugin>& plugin, int bitDepth,
                             const std::vector<uint8_t>& record, ConversionTable& table, std::string& error);
