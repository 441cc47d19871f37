/*
 * Samples the importer's conversion table for a record at evenly spaced codes and returns the
 * points as JSON; a failed table lookup comes back as JSON too, with its error text.
 */
#include "CurveView.h"

#include "../lut/ConversionTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kCurvePoints = 1024;

// JSON has no infinities: an overflowed level plots as the largest float.
float Plotted(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
}

} // namespace

std::string CurveJson(const std::shared_ptr<hostlib::Plugin>& plugin, int bitDepth, const std::vector<uint8_t>& record) {
    ConversionTable table;
    std::string error;
    if (!ImporterConversionTable(plugin, bitDepth, record, table, error)) return nlohmann::json{{"error", error}}.dump();
    const uint32_t top = table.TopCode();
    // At top 65535 the step is 65536 / 1024 = 64; at top 255 the division gives 0, so it is raised
    // to 1.
    const uint32_t step = std::max<uint32_t>(1, (top + 1) / kCurvePoints);
    std::vector<uint32_t> codes;
    std::vector<float> values;
    for (uint32_t c = 0; c <= top; c += step) {
        codes.push_back(c);
        values.push_back(Plotted(table.levels[c]));
    }
    // Steps of 64 stop at 65472, so the top code is added to end the curve at full scale.
    if (codes.back() != top) {
        codes.push_back(top);
        values.push_back(Plotted(table.levels[top]));
    }
    return nlohmann::json{{"top", top}, {"codes", codes}, {"values", values}}.dump();
}
