/*
 * Turns the time code and frame rate of a DPX header into the host's time-code record.
 * DescribeTimecode first checks that the fields exist, then has FormatSMPTETimecode build the text
 * and FrameRateToRateScale the rate pair, and writes to the record only after that. A missing rate
 * travels through both helpers as NaN, which fails their range tests.
 */
#include "formats/Timecode.h"

#include "formats/HeaderImage.h"
#include "protocol/HostRecords.h"
#include "protocol/ResultCodes.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

uint32_t Field(uint32_t value, int shift, uint32_t mask) { return (value >> shift) & mask; }

char Digit(uint32_t d) { return static_cast<char>(0x30 + d); }

} // namespace

void FormatSMPTETimecode(uint32_t timecode, float frameRate, char out[12]) {
    const uint32_t hoursTens = Field(timecode, 28, 0x3);
    const uint32_t hoursUnits = Field(timecode, 24, 0xF);
    const uint32_t minutesTens = Field(timecode, 20, 0x7);
    const uint32_t minutesUnits = Field(timecode, 16, 0xF);
    const uint32_t secondsTens = Field(timecode, 12, 0x7);
    const uint32_t secondsUnits = Field(timecode, 8, 0xF);
    // Two bits only: the neighbouring bit 6 is the drop-frame flag and must not leak into the
    // digit.
    uint32_t framesTens = Field(timecode, 4, 0x3);
    uint32_t framesUnits = Field(timecode, 0, 0xF);

    if (frameRate >= 50.0f && frameRate <= 60.0f) {
        // Bit 31 or bit 15 marks the second field. Frame digits 1 and 2 with the mark set give 2 *
        // 12 + 1 = 25, split again into 2 and 5.
        const bool secondField = (timecode & 0x80008000u) != 0;
        const uint32_t n = 2 * (10 * framesTens + framesUnits) + (secondField ? 1 : 0);
        framesTens = n / 10;
        framesUnits = n % 10;
    }

    const char sep = (timecode & 0x40u) ? ';' : ':';
    const char text[12] = {Digit(hoursTens),   Digit(hoursUnits),   sep,
                           Digit(minutesTens), Digit(minutesUnits), sep,
                           Digit(secondsTens), Digit(secondsUnits), sep,
                           Digit(framesTens),  Digit(framesUnits),  '\0'};
    std::memcpy(out, text, sizeof text);
}

void FrameRateToRateScale(float frameRate, int32_t& rate, int32_t& scale) {
    // The comparisons are negated so that NaN lands here too and gives 0 and 0.
    if (!(frameRate > 0.0f) || !(frameRate < 60.0f)) {
        rate = 0;
        scale = 0;
        return;
    }
    if (frameRate == 50.0f || frameRate == 25.0f) {
        rate = static_cast<int32_t>(frameRate);
        scale = 1;
        return;
    }
    scale = 1001;
    const double r = frameRate;
    // The tolerance is needed because a float cannot hold these rates exactly. A header that says
    // 23.98 still matches 23.976, while 24.0 is 0.024 away and gets rate 0.
    if (std::fabs(r - 29.97) < 0.01) rate = 30000;
    else if (std::fabs(r - 59.94) < 0.01) rate = 60000;
    else if (std::fabs(r - 23.976) < 0.01) rate = 24000;
    else rate = 0;
}

int32_t DescribeTimecode(const uint8_t* header2048, void* record) {
    if (!IsDPXHeader(header2048)) return RES_UNSUPPORTED;
    const DPXFileHeader h = LoadDPXHeader(header2048);
    // A field that reaches past the start of the image data holds pixels, not
    // the field: a writer that starts the image early has no such field.
    const auto inHeader = [&h](std::size_t offset, std::size_t size) { return offset + size <= h.imageOffset; };
    if (!inHeader(offsetof(DPXFileHeader, timeCode), sizeof h.timeCode) || h.timeCode == kDPXUndefined)
        return RES_UNSUPPORTED;
    // With NaN the frame count is not doubled, so the text stays usable without a rate.
    const float frameRate = inHeader(offsetof(DPXFileHeader, frameRate), sizeof h.frameRate)
                                ? h.frameRate
                                : std::numeric_limits<float>::quiet_NaN();

    char text[12];
    FormatSMPTETimecode(h.timeCode, frameRate, text);
    int32_t rate = 0;
    int32_t scale = 0;
    FrameRateToRateScale(frameRate, rate, scale);
    using namespace hostrec::timecode;
    std::memcpy(hostrec::Bytes(record, text0), text, sizeof text);
    hostrec::Put(record, rate0, rate);
    hostrec::Put(record, scale0, scale);
    std::memcpy(hostrec::Bytes(record, text1), text, sizeof text);
    hostrec::Put(record, rate1, rate);
    hostrec::Put(record, scale1, scale);
    return RES_OK;
}
