#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace hostlib {

// Counting time codes as the importer writes them ("01:23:45:12", or with
// semicolons for drop-frame; at 50 fps and above the frame digits already
// count single frames), for continuity checks.

// Frames per second a time code counts: 24 for 23.976, 30 for 29.97, ...;
// 0 when the rate is not usable.
int NominalTimecodeFps(double frameRate);

// Frames since 00:00:00:00 at a nominal rate. Drop-frame codes (30 or 60 fps)
// skip 2 (4) frame numbers at the start of every minute but each tenth.
// nullopt for malformed text, digits out of range or a dropped number.
std::optional<int64_t> TimecodeToFrameCount(const std::string& text, int nominalFps);

// The text of a frame count, the inverse of TimecodeToFrameCount.
std::string FrameCountToTimecode(int64_t count, int nominalFps, bool dropFrame);

} // namespace hostlib
