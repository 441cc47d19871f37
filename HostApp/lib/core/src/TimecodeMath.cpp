/*
 * Converts timecode text to a frame count and back. At 30 and 60 fps the drop-frame form skips 2
 * or 4 frame numbers at the start of each minute that is not a multiple of ten; at other rates it
 * changes the separator but not the count. The two directions must stay inverse.
 */
#include "hostlib/TimecodeMath.h"

#include <cmath>
#include <fmt/core.h>

namespace hostlib {
namespace {

int DroppedPerMinute(int fps) { return fps == 30 ? 2 : fps == 60 ? 4 : 0; }

} // namespace

int NominalTimecodeFps(double frameRate) {
    // The test is negated so that NaN is refused along with zero and negative rates; 29.97 passes
    // and rounds to 30.
    if (!(frameRate > 0.0) || frameRate > 1000.0) return 0;
    return static_cast<int>(std::lround(frameRate));
}

std::optional<int64_t> TimecodeToFrameCount(const std::string& text, int fps) {
    if (fps <= 0 || text.size() != 11) return std::nullopt;
    const char sep = text[2];
    if ((sep != ':' && sep != ';') || text[5] != sep || text[8] != sep) return std::nullopt;
    int field[4];
    for (int i = 0; i < 4; ++i) {
        const char a = text[static_cast<std::size_t>(3 * i)], b = text[static_cast<std::size_t>(3 * i + 1)];
        if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
        field[i] = (a - '0') * 10 + (b - '0');
    }
    const auto [hours, minutes, seconds, frames] = field;
    if (minutes > 59 || seconds > 59 || frames >= fps) return std::nullopt;
    const int64_t totalMinutes = int64_t{hours} * 60 + minutes;
    int64_t count = (totalMinutes * 60 + seconds) * fps + frames;
    const int dropped = sep == ';' ? DroppedPerMinute(fps) : 0;
    if (dropped) {
        if (seconds == 0 && frames < dropped && minutes % 10 != 0) return std::nullopt;
        // At 30 fps 00:01:00;02 is number 1802, less 2 x (1 - 0), so frame 1800.
        count -= dropped * (totalMinutes - totalMinutes / 10);
    }
    return count;
}

std::string FrameCountToTimecode(int64_t count, int fps, bool dropFrame) {
    const int dropped = dropFrame ? DroppedPerMinute(fps) : 0;
    if (dropped) {
        // Put the skipped numbers back: 10-minute blocks lose 9 x dropped.
        const int64_t perTenMinutes = int64_t{fps} * 600 - 9 * dropped;
        const int64_t perMinute = int64_t{fps} * 60 - dropped;
        const int64_t blocks = count / perTenMinutes, rest = count % perTenMinutes;
        count += 9 * dropped * blocks;
        // The first minute of a block keeps all its numbers, so the step comes at 1800, not 1798:
        // (1800 - 2) / 1798 = 1, giving number 1802.
        if (rest > dropped) count += dropped * ((rest - dropped) / perMinute);
    }
    const int64_t frames = count % fps, totalSeconds = count / fps;
    return fmt::format("{:02d}{}{:02d}{}{:02d}{}{:02d}", totalSeconds / 3600, dropFrame ? ';' : ':',
                       totalSeconds / 60 % 60, dropFrame ? ';' : ':', totalSeconds % 60, dropFrame ? ';' : ':',
                       frames);
}

} // namespace hostlib
