#include "formats/DPXFileHeader.h"

#include "formats/ByteSwap.h"
#include "formats/PixelForms.h"

using byteswap::ReverseRun;

void SwapDPXFileHeader(DPXFileHeader& header) {
    auto* h = reinterpret_cast<uint8_t*>(&header);

    // File information
    ReverseRun(h, 0, 4, 2);     // magic, image offset
    ReverseRun(h, 16, 4, 5);    // file size .. user data size
    ReverseRun(h, 660, 4, 1);   // encryption key

    // Image information
    ReverseRun(h, 768, 2, 2);   // orientation, element count
    ReverseRun(h, 772, 4, 2);   // pixels per line, lines per element
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t b = 780 + 72 * k;
        ReverseRun(h, b, 4, 5);       // sign, low data, low quantity, high data, high quantity
        ReverseRun(h, b + 24, 2, 2);  // packing, encoding
        ReverseRun(h, b + 28, 4, 3);  // data offset, end-of-line and end-of-image padding
    }

    // Orientation
    ReverseRun(h, 1408, 4, 6);  // offsets, centres, original size
    ReverseRun(h, 1620, 2, 4);  // border validity
    ReverseRun(h, 1628, 4, 2);  // pixel aspect

    // Film industry
    ReverseRun(h, 1712, 4, 5);  // frame position .. shutter angle

    // Television industry
    ReverseRun(h, 1920, 4, 2);  // time code, user bits
    ReverseRun(h, 1932, 4, 10); // sampling rates .. integration time
}

int DPXSamplesPerPixel(int8_t descriptor) {
    const PixelForm* form = PixelFormOf(static_cast<uint8_t>(descriptor));
    return form ? static_cast<int>(form->SamplesPerPixel()) : 0;
}
