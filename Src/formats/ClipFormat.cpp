#include "formats/ClipFormat.h"

#include "formats/HeaderImage.h"
#include "protocol/ResultCodes.h"

namespace {

constexpr uint32_t kDataSignSigned = 1;
constexpr uint16_t kEncodingRLE = 1;

std::optional<SampleKind> KindOfDescriptor(uint8_t descriptor) {
    const PixelForm* form = PixelFormOf(descriptor);
    return form ? form->kind : std::nullopt;
}

bool SupportedDepth(int32_t bits) { return bits == 8 || bits == 10 || bits == 12 || bits == 16 || bits == 32; }

// The answer for one DPX image element; its format is whole when it is 0,
// its depth and packing are set in any case.
int32_t ExamineElement(const DPXImageElement& e, ElementFormat& f) {
    f.bits = static_cast<int8_t>(e.bitSize);
    // Only 2 is method B: files in the wild carry other odd values over
    // method-A data.
    f.packing = e.packing == 0 ? SamplePacking::Packed
                               : e.packing == 2 ? SamplePacking::FilledB : SamplePacking::FilledA;
    if (!SupportedDepth(f.bits)) return RES_UNSUPPORTED_IMAGE;
    const auto kind = KindOfDescriptor(e.descriptor);
    if (!kind) return RES_UNSUPPORTED_DESCRIPTOR;
    f.kind = *kind;
    // Run-length data and signed samples would decode to noise.
    if (e.encoding == kEncodingRLE || e.dataSign == kDataSignSigned) return RES_UNSUPPORTED_IMAGE;
    if (f.IsFloat() && f.IsYCbCr()) return RES_UNSUPPORTED_IMAGE;
    f.rec601 = e.colorimetric >= 7 && e.colorimetric <= 10;
    f.rowPadding = e.endOfLinePadding == kDPXUndefined ? 0 : e.endOfLinePadding;
    f.dataOffset = e.dataOffset;
    return RES_OK;
}

// The forms the first kernels read; everything else takes the generic rows.
bool FirstKernelsRead(const ElementFormat& f, int32_t element, int32_t width) {
    if (element != 0 || f.kind != SampleKind::RGB) return false;
    // An odd 16-bit row ends inside a word; the generic rows settle its layout.
    if (f.bits == 16) return width % 2 == 0;
    return f.bits == 10 && (f.packing != SamplePacking::Packed || width % 16 == 0);
}

// The picture is the first element of a kind that decodes; a refused file
// answers for its first element.
void ChoosePicture(const DPXFileHeader& h, int count, ClipFormat& f) {
    f.result = ExamineElement(h.element[0], f.picture);
    for (int k = 1; k < count && f.result != RES_OK; ++k) {
        ElementFormat other;
        if (ExamineElement(h.element[k], other) != RES_OK) continue;
        f.picture = other;
        f.element = k;
        f.result = RES_OK;
    }
    f.pictureDecodes = f.result == RES_OK;
}

ClipFormat ExamineDPX(const DPXFileHeader& h) {
    ClipFormat f;
    f.isDPX = true;
    f.width = static_cast<int32_t>(h.pixelsPerLine);
    f.height = static_cast<int32_t>(h.linesPerElement);
    if (h.pixelAspect[0] != 0 && h.pixelAspect[0] != kDPXUndefined) {
        f.aspectHorizontal = h.pixelAspect[0];
        f.aspectVertical = h.pixelAspect[1];
    }
    const int count = h.numberOfElements >= 2 && h.numberOfElements <= 8 ? h.numberOfElements : 1;
    ChoosePicture(h, count, f);
    if (f.result != RES_OK) return f;
    // Element 1 is where the file's own image offset says.
    if (f.element == 0) f.picture.dataOffset = h.imageOffset;
    const ElementFormat& p = f.picture;
    ElementFormat alpha;
    if ((p.kind == SampleKind::RGB || p.kind == SampleKind::Luma) && f.element + 1 < count &&
        ExamineElement(h.element[f.element + 1], alpha) == RES_OK && alpha.kind == SampleKind::Alpha &&
        alpha.bits == p.bits)
        f.alphaElement = alpha;
    f.generic = !FirstKernelsRead(p, f.element, f.width) || f.alphaElement.has_value();
    return f;
}

ClipFormat ExamineCineon(const CineonFileHeader& h) {
    ClipFormat f;
    const CineonChannel& c = h.channel[0];
    f.width = static_cast<int32_t>(c.pixelsPerLine);
    f.height = static_cast<int32_t>(c.linesPerImage);
    const int32_t bits = static_cast<int8_t>(c.bitsPerPixel);
    f.picture.bits = bits;
    const bool depth = bits == 8 || bits == 10 || bits == 12 || bits == 16;
    const bool channels = h.numberOfChannels == 1 || h.numberOfChannels == 3;
    f.pictureDecodes = channels && depth && h.interleave == 0 && h.packing == 5;
    f.result = f.pictureDecodes ? RES_OK : RES_UNSUPPORTED_IMAGE;
    if (!f.pictureDecodes) return f;
    f.picture.kind = h.numberOfChannels == 1 ? SampleKind::Luma : SampleKind::RGB;
    f.picture.dataOffset = h.imageOffset;
    f.picture.rowPadding = h.endOfLinePadding == kCineonUndefined ? 0 : h.endOfLinePadding;
    // 16-bit samples read as a run of 16-bit units, as the first kernels do.
    f.picture.cineonWords = bits != 16;
    f.generic = !(h.numberOfChannels == 3 && (bits == 10 || bits == 16));
    return f;
}

} // namespace

ClipFormat ExamineClipFormat(const uint8_t* header2048, int64_t fileSize) {
    ClipFormat f = IsDPXHeader(header2048) ? ExamineDPX(LoadDPXHeader(header2048))
                                           : ExamineCineon(LoadCineonHeader(header2048));
    if (f.result == RES_OK && f.generic) SettleWordRows(f.picture, f.width, f.height, fileSize);
    if (f.alphaElement) SettleWordRows(*f.alphaElement, f.width, f.height, fileSize);
    if (f.result == RES_OK) {
        const auto rowBytes =
            f.generic ? ElementRowBytes(f.picture, f.width) : FirstKernelRowBytes(f.picture, f.width);
        // A frame that cannot be sized is one that cannot be decoded.
        if (f.width <= 0 || f.height <= 0 || f.width > kMaxClipWidth || !rowBytes)
            f.result = RES_UNSUPPORTED_IMAGE;
        else
            f.rows = RowsOf(f.picture, *rowBytes);
    }
    // An alpha element whose rows cannot be sized, or that runs past the
    // end of the file, is left out: the picture is whole without it.
    if (f.alphaElement) {
        const auto rowBytes = ElementRowBytes(*f.alphaElement, f.width);
        // (A clip without rows is refused for its picture.)
        const bool fits = rowBytes && (fileSize < 0 || f.height <= 0 ||
                                       RowsEnd(RowsOf(*f.alphaElement, *rowBytes), f.height) <=
                                           static_cast<uint64_t>(fileSize));
        if (fits)
            f.alphaRows = RowsOf(*f.alphaElement, *rowBytes);
        else
            f.alphaElement.reset();
    }
    return f;
}
