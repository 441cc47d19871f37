#include "hostlib/importer/RampClip.h"

#include "hostlib/importer/FileHeaders.h"
#include "orvendian/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace hostlib::importer {
namespace {

using namespace dpx;

void PutText(std::vector<uint8_t>& b, std::size_t at, std::size_t size, const char* text) {
    std::memset(b.data() + at, 0, size);
    std::memcpy(b.data() + at, text, std::min(size, std::strlen(text)));
}

// The file and image sections; fields not set here keep the undefined 0xFF.
void WriteHeader(std::vector<uint8_t>& b, int bitDepth, uint32_t entries) {
    uint8_t* h = b.data();
    orvendian::StoreBig32(h, dpx::kMagic);
    orvendian::StoreBig32(h + kImageOffset, kHeaderBytes);
    PutText(b, kVersion, kVersionBytes, "V2.0");
    orvendian::StoreBig32(h + kFileSize, static_cast<uint32_t>(b.size()));
    orvendian::StoreBig32(h + kDittoKey, 1);
    orvendian::StoreBig32(h + kGenericSize, kCoreHeaderBytes);
    orvendian::StoreBig32(h + kIndustrySize, kHeaderBytes - kCoreHeaderBytes);
    orvendian::StoreBig32(h + kUserSize, 0);
    PutText(b, kFileName, kFileNameBytes, "ramp.dpx");
    PutText(b, kCreationTime, kCreationTimeBytes, "");
    PutText(b, kCreator, kCreatorBytes, "importhost");
    PutText(b, kProjectAndCopyright, kProjectAndCopyrightBytes, "");
    std::memset(h + kFileReserved, 0, kFileReservedBytes);
    orvendian::StoreBig16(h + kOrientation, 0);
    orvendian::StoreBig16(h + kElementCount, 1);
    orvendian::StoreBig32(h + kPixelsPerLine, kRampWidth);
    orvendian::StoreBig32(h + kLinesPerElement, RampHeight(entries));
    uint8_t* e = h + kFirstElement;
    orvendian::StoreBig32(e + element::kDataSign, 0);
    orvendian::StoreBig32(e + element::kLowData, 0);
    orvendian::StoreBig32(e + element::kHighData, entries - 1);
    e[element::kDescriptor] = 50;  // RGB
    e[element::kTransfer] = 1;
    e[element::kColorimetric] = 1;
    e[element::kBitSize] = static_cast<uint8_t>(bitDepth);
    orvendian::StoreBig16(e + element::kPacking, bitDepth == 10 || bitDepth == 12 ? 1 : 0);
    orvendian::StoreBig16(e + element::kEncoding, 0);
    orvendian::StoreBig32(e + element::kDataOffset, kHeaderBytes);
    orvendian::StoreBig32(e + element::kEndOfLine, 0);
    orvendian::StoreBig32(e + element::kEndOfImage, 0);
    PutText(b, kFirstElement + element::kDescription, element::kDescriptionBytes, "");
    std::memset(h + kOrientationSection, 0, kHeaderBytes - kOrientationSection);
}

void WriteCodes(uint8_t* px, int bitDepth, uint32_t entries) {
    for (uint32_t c = 0; c < entries; ++c) {
        if (bitDepth == 8) {
            std::memset(px + 3 * c, static_cast<int>(c & 0xFF), 3);
        } else if (bitDepth == 10) {
            orvendian::StoreBig32(px + 4 * c, (c << 22) | (c << 12) | (c << 2));
        } else {
            const auto v = static_cast<uint16_t>(bitDepth == 12 ? c << 4 : c);
            for (int ch = 0; ch < 3; ++ch) orvendian::StoreBig16(px + 6 * c + 2 * ch, v);
        }
    }
}

} // namespace

uint32_t RampHeight(uint32_t entries) { return std::max<uint32_t>(1, entries / kRampWidth); }

std::vector<uint8_t> RampClip(int bitDepth, uint32_t entries) {
    const uint32_t bytesPerPixel = bitDepth == 8 ? 3 : bitDepth == 10 ? 4 : 6;
    std::vector<uint8_t> b(kHeaderBytes + static_cast<std::size_t>(entries) * bytesPerPixel, 0xFF);
    WriteHeader(b, bitDepth, entries);
    WriteCodes(b.data() + kHeaderBytes, bitDepth, entries);
    return b;
}

} // namespace hostlib::importer
