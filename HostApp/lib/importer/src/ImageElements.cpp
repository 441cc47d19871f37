#include "hostlib/importer/ImageElements.h"

#include "hostlib/importer/ElementRows.h"
#include "hostlib/importer/FileHeaders.h"
#include "formats/PixelForms.h"
#include "orvendian/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <fmt/core.h>

namespace hostlib::importer {
namespace {

using orvendian::ByteOrder;

using importer::kUndefined;
using importer::dpx::kElementCount, importer::dpx::kFirstElement, importer::dpx::kElementBytes,
    importer::dpx::kMostElements;
using namespace importer::dpx::element;

constexpr int kRGB = 50, kLuma = 6;

std::optional<SampleKind> KindOf(int descriptor) {
    const PixelForm* f = DecodedPixelForm(descriptor);
    return f ? f->kind : std::nullopt;
}

// An element the importer reads as a picture: a known descriptor and depth,
// neither run-length encoded nor signed, no float YCbCr.
bool Picture(const ImageElement& e) {
    const int d = e.bitDepth;
    const PixelForm* f = DecodedPixelForm(e.descriptor);
    return f && (d == 8 || d == 10 || d == 12 || d == 16 || d == 32) && e.encoding != 1 && e.dataSign != 1 &&
           !(d == 32 && f->yCbCr);
}

// Why the rows of an alpha element of a width x height picture cannot be
// read from a file of fileSize bytes; empty when they can.
std::string AlphaRowsFault(const ImageElement& e, uint64_t width, uint64_t height, uint64_t fileSize) {
    ElementLayout l;
    l.bits = e.bitDepth;
    l.packing = e.packing;
    l.descriptor = e.descriptor;
    l.dataOffset = e.dataOffset;
    l.padding = e.endOfLinePadding;
    l.wordRows = WordRows(l, width, height, fileSize);
    const auto rowBytes = RowBytes(l, width);
    if (!rowBytes) return "its rows cannot be sized";
    // (A clip without rows, to the importer's 31-bit height, is refused for its picture.)
    const bool rows = height >= 1 && height <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (rows && RowsEnd(l, *rowBytes, height) > fileSize) return "its rows run past the end of the file";
    return {};
}

// Which element is the picture (the first the importer reads; element 1
// when it reads none) and where its alpha comes from: an alpha element of
// the same depth right after an RGB or luma picture, whose rows the file
// holds, becomes its A.
void Choose(ElementChoice& c, uint64_t width, uint64_t height, uint64_t fileSize) {
    const auto it = std::find_if(c.elements.begin(), c.elements.end(), Picture);
    c.picture = it == c.elements.end() ? 0 : static_cast<std::size_t>(it - c.elements.begin());
    const ImageElement& p = c.elements[c.picture];
    c.alpha = Picture(p) && DecodedPixelForm(p.descriptor)->alpha;
    const std::size_t next = c.picture + 1;
    const auto kind = KindOf(p.descriptor);
    const bool takesAlpha = Picture(p) && (kind == SampleKind::RGB || kind == SampleKind::Luma);
    if (!takesAlpha || next >= c.elements.size()) return;
    const ImageElement& a = c.elements[next];
    if (KindOf(a.descriptor) != SampleKind::Alpha || !Picture(a) || a.bitDepth != p.bitDepth) return;
    if (std::string fault = AlphaRowsFault(a, width, height, fileSize); !fault.empty()) {
        c.alphaNotUsed = ElementChoice::UnusedAlpha{next, std::move(fault)};
        return;
    }
    c.alphaElement = next;
    c.alpha = true;
}

} // namespace

ElementChoice DpxElements(const std::array<uint8_t, 2048>& h, bool bigEndian, uint64_t fileSize) {
    const ByteOrder order = bigEndian ? ByteOrder::big : ByteOrder::little;
    const uint16_t counted = orvendian::Load16(h.data() + kElementCount, order);
    const std::size_t count = counted >= 1 && counted <= kMostElements ? counted : 1;
    ElementChoice c;
    c.headerCount = counted;
    for (std::size_t k = 0; k < count; ++k) {
        const uint8_t* b = h.data() + kFirstElement + kElementBytes * k;
        ImageElement e;
        e.number = static_cast<int>(k) + 1;
        e.dataSign = orvendian::Load32(b + kDataSign, order);
        e.descriptor = b[kDescriptor];
        e.transfer = b[kTransfer];
        e.colorimetric = b[kColorimetric];
        e.bitDepth = b[kBitSize];
        e.packing = orvendian::Load16(b + kPacking, order);
        e.encoding = orvendian::Load16(b + kEncoding, order);
        e.dataOffset = orvendian::Load32(b + kDataOffset, order);
        e.endOfLinePadding = orvendian::Load32(b + kEndOfLine, order);
        e.endOfImagePadding = orvendian::Load32(b + kEndOfImage, order);
        if (e.endOfLinePadding == kUndefined) e.endOfLinePadding = 0;
        if (e.endOfImagePadding == kUndefined) e.endOfImagePadding = 0;
        const char* text = reinterpret_cast<const char*>(b + kDescription);
        e.description.assign(text, strnlen(text, kDescriptionBytes));
        c.elements.push_back(std::move(e));
    }
    Choose(c, orvendian::Load32(h.data() + importer::dpx::kPixelsPerLine, order),
           orvendian::Load32(h.data() + importer::dpx::kLinesPerElement, order), fileSize);
    return c;
}

ElementChoice CineonElements(int channels, int bitDepth, int packing) {
    ImageElement e;
    e.descriptor = channels == 3 ? kRGB : channels == 1 ? kLuma : 0;
    e.bitDepth = bitDepth;
    e.packing = packing;
    ElementChoice c;
    c.elements.push_back(e);
    return c;
}

std::vector<std::string> DescriptorComponents(int descriptor) {
    const PixelForm* f = DecodedPixelForm(descriptor);
    if (!f) return {};
    return {f->samples.begin(), f->samples.begin() + f->samplesPerRun};
}

int PixelsPerComponentRun(int descriptor) {
    const PixelForm* f = DecodedPixelForm(descriptor);
    return f ? f->pixelsPerRun : 1;
}

std::string DescriptorName(int descriptor) {
    switch (descriptor) {
    case 0: return "user-defined";
    case 1: return "red";
    case 2: return "green";
    case 3: return "blue";
    case 4: return "alpha";
    case 6: return "luma";
    case 7: return "color difference";
    case 8: return "depth";
    case 9: return "composite video";
    case 50: return "RGB";
    case 51: return "RGBA";
    case 52: return "ABGR";
    case 100: return "CbYCrY 4:2:2";
    case 101: return "CbYACrYA 4:2:2:4";
    case 102: return "CbYCr 4:4:4";
    case 103: return "CbYCrA 4:4:4:4";
    case 255: return "undefined";
    default:
        if (descriptor >= 150 && descriptor <= 156) return fmt::format("user-defined, {} components", descriptor - 148);
        return fmt::format("code {}", descriptor);
    }
}

std::string PackingName(const ImageElement& e, bool cineon) {
    if (cineon) return e.packing == 5 ? "packed into 32-bit words" : fmt::format("packing {}", e.packing);
    switch (e.bitDepth) {
    case 10:
    case 12:
        switch (e.packing) {
        case 0: return "packed";
        case 1: return "filled, method A";
        case 2: return "filled, method B";
        default: return fmt::format("packing {}", e.packing);
        }
    case 8: return "whole bytes";
    case 16: return "16-bit words";
    case 32: return "32-bit float";
    case 64: return "64-bit float";
    default: return fmt::format("packing {}", e.packing);
    }
}

} // namespace hostlib::importer
