#include "formats/CineonFileHeader.h"

#include "formats/ByteSwap.h"

using byteswap::ReverseRun;

void SwapCineonFileHeader(CineonFileHeader& header) {
    auto* h = reinterpret_cast<uint8_t*>(&header);

    ReverseRun(h, 0, 4, 6);  // magic .. total file size
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t c = 196 + 28 * k;
        ReverseRun(h, c + 4, 4, 6);  // size, then the four data/quantity limits
    }
    ReverseRun(h, 420, 4, 8);   // white point and primaries
    ReverseRun(h, 684, 4, 2);   // end-of-line and end-of-channel padding
    ReverseRun(h, 712, 4, 2);   // x and y offset
    ReverseRun(h, 972, 4, 3);   // device pitch, image gamma
    ReverseRun(h, 1028, 4, 2);  // film prefix and count
    ReverseRun(h, 1068, 4, 2);  // frame position, frame rate
}
