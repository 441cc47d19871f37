/*
 * Reads up to the first 2048 bytes of a file and turns them into HeaderFacts. PeekHeader gets the
 * bytes and the file's size from ReadStart, tells format and byte order from the first word, and
 * fills the facts on a branch for each format. Steps shared by both then settle the padding and
 * the industry section, so they must come after the branches. On failure the caller gets nullopt
 * and a reason in error.
 */
#include "hostlib/importer/HeaderPeek.h"

#include "hostlib/importer/FileHeaders.h"
#include "orvendian/ByteOrder.h"

#include <array>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostlib::importer {
namespace {

using orvendian::ByteOrder;

namespace dpx = importer::dpx;
namespace cineon = importer::cineon;
using importer::kHeaderBytes;
using importer::kUndefined;

ByteOrder OrderOf(bool big) { return big ? ByteOrder::big : ByteOrder::little; }

// The offset is not checked: at + 4 must stay within the 2048 bytes, as it does for the header
// constants passed here.
uint32_t U32(const std::array<uint8_t, kHeaderBytes>& h, std::size_t at, bool big) {
    return orvendian::Load32(h.data() + at, OrderOf(big));
}

// The first bytes of a regular file, up to h's size; the count read, or -1
// with a reason. Opened non-blocking, so a named pipe cannot stall the peek.
ssize_t ReadStart(const std::string& path, std::array<uint8_t, kHeaderBytes>& h, uint64_t& fileSize, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // Stays -1 in the branches that only set a reason, so they too pass the close below and still
    // report failure.
    ssize_t got = -1;
    if (::fstat(fd, &st) != 0) error = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) error = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode)) error = "not a regular file";
    else {
        fileSize = static_cast<uint64_t>(st.st_size);
        std::size_t done = 0;
        // pread may give fewer bytes than asked, so reading goes on from done. End of file, or an
        // error other than EINTR, ends the loop with the bytes read so far.
        while (done < h.size()) {
            const ssize_t n = ::pread(fd, h.data() + done, h.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        got = static_cast<ssize_t>(done);
    }
    ::close(fd);
    return got;
}

} // namespace

bool IsFrameRate(double fps) { return std::isfinite(fps) && fps >= kLowestFrameRate && fps <= kHighestFrameRate; }

std::optional<HeaderFacts> PeekHeader(const std::string& path, std::string& error) {
    // Zeroed, because a short file fills only part of it: a DPX of 780 bytes gives its width and
    // height, while the fields of its first element, from byte 780 on, read as 0.
    std::array<uint8_t, kHeaderBytes> h{};
    HeaderFacts f;
    const ssize_t got = ReadStart(path, h, f.fileSize, error);
    if (got < 0) return std::nullopt;
    if (got < 4) {
        error = "too short to be an image file";
        return std::nullopt;
    }
    const auto magic = importer::MagicOf(orvendian::LoadBig32(h.data()));
    if (magic && magic->format == importer::FileFormat::Dpx) {
        f.format = "DPX";
        f.bigEndian = magic->bigEndian;
        // Width and height are passed on as the header holds them, 0 and 0xFFFFFFFF included, so a
        // caller that sizes anything by them has to bound them.
        f.width = U32(h, dpx::kPixelsPerLine, f.bigEndian);
        f.height = U32(h, dpx::kLinesPerElement, f.bigEndian);
        f.imageOffset = U32(h, dpx::kImageOffset, f.bigEndian);
        // A field that does not end before the image data is pixels, and one
        // past the end of the file is not there.
        const auto inHeader = [&f](std::size_t at) { return at + 4 <= f.imageOffset && at + 4 <= f.fileSize; };
        // The time code takes bytes 1920 to 1923, so both the image offset and the file size must
        // be at least 1924.
        f.timecodeField = inHeader(dpx::kTimeCode);
        // An unset field, all bits one, is a NaN as a float; IsFrameRate turns it away and the
        // rate becomes 0.
        const float rate = std::bit_cast<float>(U32(h, dpx::kFrameRate, f.bigEndian));
        f.frameRate = inHeader(dpx::kFrameRate) && IsFrameRate(rate) ? rate : 0;
        f.industrySection = U32(h, dpx::kIndustrySize, f.bigEndian) != 0;
        if (dpx::kOrientation + 2 <= f.imageOffset && dpx::kOrientation + 2 <= f.fileSize)
            f.orientation = orvendian::Load16(h.data() + dpx::kOrientation, OrderOf(f.bigEndian));
        f.elements = DpxElements(h, f.bigEndian, f.fileSize);
        // The index relies on DpxElements returning at least one element, which it does even when
        // the header counts none.
        const ImageElement& picture = f.elements.elements[f.elements.picture];
        f.descriptor = picture.descriptor;
        f.bitDepth = picture.bitDepth;
        f.packing = picture.packing;
        f.packed = (f.bitDepth == 10 || f.bitDepth == 12) && f.packing == 0;
        f.endOfLinePadding = picture.endOfLinePadding;
        f.pictureOffset = f.elements.picture == 0 ? f.imageOffset : picture.dataOffset;
    } else if (magic) {
        f.format = "Cineon";
        f.bigEndian = magic->bigEndian;
        f.channels = h[cineon::kChannels];
        f.bitDepth = h[cineon::kBitsPerPixel];
        f.width = U32(h, cineon::kPixelsPerLine, f.bigEndian);
        f.height = U32(h, cineon::kLinesPerImage, f.bigEndian);
        f.packing = h[cineon::kPacking];
        f.imageOffset = U32(h, cineon::kImageOffset, f.bigEndian);
        f.endOfLinePadding = U32(h, cineon::kEndOfLinePadding, f.bigEndian);
        f.industrySection = U32(h, cineon::kIndustrySize, f.bigEndian) != 0;
        f.interleave = h[cineon::kInterleave];
        if (cineon::kOrientation < f.fileSize) f.orientation = h[cineon::kOrientation];
        f.pictureOffset = f.imageOffset;
        f.elements = CineonElements(f.channels, f.bitDepth, f.packing);
    } else {
        error = "not a DPX or Cineon file";
        return std::nullopt;
    }
    // Must come before the copy into the picture element, so that both hold 0 for an undefined
    // padding. Cineon needs the copy, since CineonElements is not given the padding.
    if (f.endOfLinePadding == kUndefined) f.endOfLinePadding = 0;
    f.elements.elements[f.elements.picture].endOfLinePadding = f.endOfLinePadding;
    // Up to here the flag says only that the size field is not 0. An image offset of 1664 clears
    // it whatever that field holds, as bytes from there on are pixels.
    f.industrySection = f.industrySection && f.imageOffset >= kHeaderBytes && f.fileSize >= kHeaderBytes;
    return f;
}

} // namespace hostlib::importer
