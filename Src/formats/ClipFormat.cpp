#include "formats/ClipFormat.h"

#include "formats/HeaderImage.h"
#include "formats/RowGeometry.h"
#include "protocol/ResultCodes.h"

namespace {

ClipFormat ExamineDPX(const DPXFileHeader& h) {
    ClipFormat f;
    f.isDPX = true;
    f.width = static_cast<int32_t>(h.pixelsPerLine);
    f.height = static_cast<int32_t>(h.linesPerElement);
    if (h.pixelAspect[0] != 0 && h.pixelAspect[0] != kDPXUndefined) {
        f.aspectHorizontal = h.pixelAspect[0];
        f.aspectVertical = h.pixelAspect[1];
    }
    const DPXImageElement& e = h.element[0];
    f.bitDepth = static_cast<int8_t>(e.bitSize);
    f.packed = f.bitDepth == 10 && e.packing == 0;
    // Only 2 is method B: files in the wild carry other odd values over
    // method-A data.
    f.methodB = f.bitDepth == 10 && e.packing == 2;

    if (f.bitDepth != 10 && f.bitDepth != 16) f.result = RES_UNSUPPORTED_IMAGE;
    else if (e.descriptor != kDPXDescriptorRGB) f.result = RES_UNSUPPORTED_DESCRIPTOR;
    else if (f.packed && f.width % 16 != 0) f.result = RES_UNSUPPORTED_WIDTH;
    else f.result = RES_OK;
    return f;
}

ClipFormat ExamineCineon(const CineonFileHeader& h) {
    ClipFormat f;
    const CineonChannel& c = h.channel[0];
    f.width = static_cast<int32_t>(c.pixelsPerLine);
    f.height = static_cast<int32_t>(c.linesPerImage);
    f.bitDepth = static_cast<int8_t>(c.bitsPerPixel);
    const bool supported = h.numberOfChannels == 3 && (f.bitDepth == 10 || f.bitDepth == 16) &&
                           h.interleave == 0 && h.packing == 5;
    f.result = supported ? RES_OK : RES_UNSUPPORTED_IMAGE;
    return f;
}

} // namespace

ClipFormat ExamineClipFormat(const uint8_t* header2048) {
    ClipFormat f = IsDPXHeader(header2048) ? ExamineDPX(LoadDPXHeader(header2048))
                                           : ExamineCineon(LoadCineonHeader(header2048));
    // A frame that cannot be sized is one that cannot be decoded.
    if (f.result == RES_OK &&
        (f.width <= 0 || f.height <= 0 || f.width > kMaxClipWidth ||
         !SourceRowBytes(header2048, f.bitDepth, f.packed))) {
        f.result = RES_UNSUPPORTED_IMAGE;
    }
    return f;
}
