/*
 * Counts how often each input code occurs in a frame, per colour channel. The codes are not read
 * from the source directly: the importer delivers a float frame under its defaults, and each value
 * times the top code gives the code back. Any failure on the way yields the JSON text "null",
 * which a caller can embed as it stands.
 */
#include "HistogramView.h"

#include "../lut/ConversionTable.h"
#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/dialog/SettingsDialogRun.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kHistogramBins = 1024;

// The importer's float frame under the defaults (code / top code), on a clip
// of its own; null when it gives none.
hostlib::FramePtr DefaultFloatFrame(const std::shared_ptr<hostlib::Plugin>& plugin, const std::string& path) {
    hostlib::Clip clip(plugin);
    const int32_t size = hostlib::dialog::SettingsRecordSize(*plugin);
    hostlib::FramePtr f;
    if (size <= 0 || clip.Open(path) != 0) return f;
    clip.SetSettings(std::vector<uint8_t>(static_cast<std::size_t>(size)));
    if (clip.SettingsDialog(true) != 0 || clip.GetClipInfo() != 0 ||
        clip.GetSourceFrame(static_cast<uint32_t>(hostlib::Layout::BGRA32F), f) != 0)
        f.reset();
    return f;
}

std::vector<std::vector<uint32_t>> Counts(const hostlib::Frame& f, uint32_t top, int binWidth) {
    // Top + 1 and the bin width are both powers of two here, so the division is exact and the top
    // code falls in the last bin.
    const int bins = static_cast<int>((top + 1) / static_cast<uint32_t>(binWidth));
    std::vector<std::vector<uint32_t>> counts(3, std::vector<uint32_t>(static_cast<std::size_t>(bins)));
    for (int y = 0; y < f.args.height; ++y) {
        const char* row = f.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.rowBytes);
        for (int x = 0; x < f.args.width; ++x) {
            float px[4];
            std::memcpy(px, row + 16 * x, sizeof px);
            for (int c = 0; c < 3; ++c) {
                const float v = px[2 - c];  // BGRA
                // With top 65535 and bin width 64, 0.5 gives 32767.5, rounds to 32768 and lands in
                // bin 512. Values outside 0 to 1 count in the end bins; NaN and infinities count
                // as code 0.
                const double code = std::isfinite(v) ? std::clamp(std::round(double(v) * top), 0.0, double(top)) : 0;
                ++counts[static_cast<std::size_t>(c)][static_cast<std::size_t>(code) / static_cast<std::size_t>(binWidth)];
            }
        }
    }
    return counts;
}

} // namespace

std::string HistogramJson(const std::shared_ptr<hostlib::Plugin>& plugin, const std::string& path, int bitDepth) {
    const int depth = TableDepth(bitDepth);
    // The limit keeps the shift below defined and the bin count at 1024 or less.
    if (depth < 1 || depth > 16) return "null";
    const uint32_t top = (1u << depth) - 1;
    const hostlib::FramePtr f = DefaultFloatFrame(plugin, path);
    if (!f) return "null";
    // Depth 12 gives 4096 / 1024 = 4 codes a bin; depth 8 gives 0, raised to 1, hence 256 bins.
    const int binWidth = std::max<int>(1, static_cast<int>((top + 1) / kHistogramBins));
    return nlohmann::json{{"top", top}, {"binWidth", binWidth}, {"bins", Counts(*f, top, binWidth)}}.dump();
}
