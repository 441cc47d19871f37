#pragma once
// This importer's knowledge, not the host ABI's: how the files it reads
// begin, for a host that tells a clip's format or checks it before asking
// the importer (the protocol carries neither).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace hostlib::importer {

// The header fields the host reads, and writes in its ramp clip, as byte
// offsets from the file's start.
namespace dpx {
inline constexpr uint32_t kMagic = 0x53445058;         // "SDPX": written big-endian
inline constexpr uint32_t kMagicSwapped = 0x58504453;  // "XPDS": little-endian
inline constexpr std::size_t kImageOffset = 4, kVersion = 8, kFileSize = 16, kDittoKey = 20, kGenericSize = 24,
                             kIndustrySize = 28, kUserSize = 32;
// Texts of the file section: file name, creation time, creator, then project
// and copyright, which lie together.
inline constexpr std::size_t kFileName = 36, kCreationTime = 136, kCreator = 160, kProjectAndCopyright = 260;
inline constexpr std::size_t kVersionBytes = 8, kFileNameBytes = 100, kCreationTimeBytes = 24, kCreatorBytes = 100,
                             kProjectAndCopyrightBytes = 400;
inline constexpr std::size_t kFileReserved = 664, kFileReservedBytes = 104;
inline constexpr std::size_t kOrientation = 768;  // U16
inline constexpr std::size_t kPixelsPerLine = 772, kLinesPerElement = 776, kTimeCode = 1920, kFrameRate = 1940;
// The orientation section follows the image section.
inline constexpr std::size_t kOrientationSection = 1408;
// The file, image and orientation sections, which every DPX has.
inline constexpr std::size_t kCoreHeaderBytes = 1664;
// The image elements: their count, then each element's fields.
inline constexpr std::size_t kElementCount = 770, kFirstElement = 780, kElementBytes = 72, kMostElements = 8;
namespace element {  // offsets within an element
inline constexpr std::size_t kDataSign = 0, kLowData = 4, kHighData = 12, kDescriptor = 20, kTransfer = 21,
                             kColorimetric = 22, kBitSize = 23, kPacking = 24, kEncoding = 26, kDataOffset = 28,
                             kEndOfLine = 32, kEndOfImage = 36, kDescription = 40, kDescriptionBytes = 32;
} // namespace element
} // namespace dpx

namespace cineon {
inline constexpr uint32_t kMagic = 0x802A5FD7;         // written big-endian
inline constexpr uint32_t kMagicSwapped = 0xD75F2A80;  // little-endian
inline constexpr std::size_t kImageOffset = 4, kIndustrySize = 12;
inline constexpr std::size_t kOrientation = 192;  // U8
inline constexpr std::size_t kChannels = 193, kBitsPerPixel = 198, kPixelsPerLine = 200, kLinesPerImage = 204;
inline constexpr std::size_t kInterleave = 680, kPacking = 681, kEndOfLinePadding = 684;
// The file, image, data format and origination sections.
inline constexpr std::size_t kCoreHeaderBytes = 1024;
} // namespace cineon

// The generic and industry sections of either format.
inline constexpr std::size_t kHeaderBytes = 2048;
// A header field that is not set.
inline constexpr uint32_t kUndefined = 0xFFFFFFFF;

enum class FileFormat { Dpx, Cineon };
struct FileMagic {
    FileFormat format;
    bool bigEndian;
};

// What the file's first four bytes, read as a big-endian word, say it is;
// nullopt for neither format.
constexpr std::optional<FileMagic> MagicOf(uint32_t firstWord) {
    if (firstWord == dpx::kMagic || firstWord == dpx::kMagicSwapped)
        return FileMagic{FileFormat::Dpx, firstWord == dpx::kMagic};
    if (firstWord == cineon::kMagic || firstWord == cineon::kMagicSwapped)
        return FileMagic{FileFormat::Cineon, firstWord == cineon::kMagic};
    return std::nullopt;
}

} // namespace hostlib::importer
