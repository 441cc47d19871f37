#pragma once
#include <cstdint>

// SMPTE time code as "HH:MM:SS:FF" plus a terminating zero, semicolons when
// the drop-frame flag is set. At 50 to 60 fps the frame count is doubled,
// plus one for the second field. Digits are not validated.
void FormatSMPTETimecode(uint32_t timecode, float frameRate, char out[12]);

// The host's rate / scale pair for a frame rate. Only 25, 50, 23.976, 29.97
// and 59.94 are known; other rates in (0, 60) give (0, 1001), the rest (0, 0).
void FrameRateToRateScale(float frameRate, int32_t& rate, int32_t& scale);

// Selector 52 on a recognised header: the DPX time code and rate in both
// blocks of the host's time-code record; RES_UNSUPPORTED for Cineon and for
// an undefined time code, the record then untouched. A field that does not
// end at or before the offset to image data is not there: no time code
// answers RES_UNSUPPORTED, no rate counts as an undefined one.
int32_t DescribeTimecode(const uint8_t* header2048, void* record);
