#pragma once
#include "hostlib/importer/HeaderPeek.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hostlib::importer {

// The samples a file holds at one pixel, read by the host from the file
// itself: the picture element's components and the alpha of an alpha
// element after it.
struct FileCodes {
    std::string error;  // why they could not be read
    int bits = 0;
    bool isFloat = false;
    // R, G, B, Y, Cb, Cr, A, as many as the picture has, in that order.
    std::vector<std::pair<std::string, double>> samples;
};

// Pixel (x, y) from the top-left, the file's first row being y 0.
FileCodes ReadFileCodes(const std::string& path, const HeaderFacts& h, uint32_t x, uint32_t y);

} // namespace hostlib::importer
