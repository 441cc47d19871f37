/*
 * Works out from a DPX or Cineon header where the pixel data of a file ends, separately from the
 * importer, so a test can tell when a file is too short. PixelData picks the format and byte order
 * from the first four bytes, then takes size, row length, padding and offset from the matching
 * reader. Headers these readers do not accept give no answer.
 */
#include "HeaderGeometry.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fuzzhost {
namespace {

constexpr uint32_t kUndefined = 0xFFFFFFFF;

// The first 2048 bytes, zero past the end of a shorter file, as the importer
// sees them.
struct Header {
    std::array<uint8_t, 2048> bytes{};
    bool bigEndian = true;

    // Needs at + 4 to stay within the 2048 bytes. The bytes 00 00 08 00 read as 2048 in big-endian
    // order and as 524288 in little-endian order.
    uint32_t U32(std::size_t at) const {
        const uint8_t* p = bytes.data() + at;
        return bigEndian ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                         : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    uint16_t U16(std::size_t at) const {
        const uint8_t* p = bytes.data() + at;
        return static_cast<uint16_t>(bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }
    uint8_t U8(std::size_t at) const { return bytes[at]; }
};

struct Geometry {
    int64_t width = 0;
    int64_t height = 0;
    int64_t pixelBytesOfRow = 0;
    uint32_t padding = 0;
    uint32_t imageOffset = 0;
};

std::optional<Geometry> DpxGeometry(const Header& h) {
    Geometry g;
    // A stored value above 0x7FFFFFFF turns negative here and is then refused by PixelData.
    g.width = static_cast<int32_t>(h.U32(772));
    g.height = static_cast<int32_t>(h.U32(776));
    const int bits = h.U8(803);
    const bool packed = bits == 10 && h.U16(804) == 0;
    if (h.U8(800) != 50 || (bits != 10 && bits != 16)) return std::nullopt;
    // Packed rows run 30 bits a pixel and round up to whole bytes: 5 pixels are 150 bits, so 19
    // bytes. Otherwise a 10-bit pixel takes 4 bytes and a 16-bit one 6.
    if (packed) g.pixelBytesOfRow = (g.width * 30 + 7) / 8;
    else g.pixelBytesOfRow = g.width * (bits == 10 ? 4 : 6);
    g.padding = h.U32(812);
    g.imageOffset = h.U32(4);
    return g;
}

std::optional<Geometry> CineonGeometry(const Header& h) {
    Geometry g;
    g.width = static_cast<int32_t>(h.U32(200));
    g.height = static_cast<int32_t>(h.U32(204));
    const int bits = h.U8(198);
    if (h.U8(193) != 3 || (bits != 10 && bits != 16) || h.U8(680) != 0 || h.U8(681) != 5) return std::nullopt;
    g.pixelBytesOfRow = g.width * (bits == 10 ? 4 : 6);
    g.padding = h.U32(684);
    g.imageOffset = h.U32(4);
    return g;
}

} // namespace

std::optional<PixelDataLayout> PixelData(std::span<const uint8_t> file) {
    Header h;
    // A file shorter than the header leaves zeros behind its last byte, and an empty one matches
    // none of the magic numbers.
    std::memcpy(h.bytes.data(), file.data(), std::min(file.size(), h.bytes.size()));
    const auto magic = std::span<const uint8_t>(h.bytes).first(4);
    auto is = [&](std::array<uint8_t, 4> m) { return std::equal(m.begin(), m.end(), magic.begin()); };
    std::optional<Geometry> g;
    if (is({'S', 'D', 'P', 'X'}) || is({'X', 'P', 'D', 'S'})) {
        h.bigEndian = is({'S', 'D', 'P', 'X'});
        g = DpxGeometry(h);
    } else if (is({0x80, 0x2A, 0x5F, 0xD7}) || is({0xD7, 0x5F, 0x2A, 0x80})) {
        h.bigEndian = magic[0] == 0x80;
        g = CineonGeometry(h);
    }
    if (!g || g->width <= 0 || g->height <= 0 || g->pixelBytesOfRow <= 0) return std::nullopt;
    const uint64_t padding = g->padding == kUndefined ? 0 : g->padding;
    PixelDataLayout d;
    d.rowBytes = static_cast<uint64_t>(g->pixelBytesOfRow) + padding;
    // The last row needs no padding after it. At offset 2048, two rows of 40 bytes with 8 of
    // padding end at 2048 + 48 + 40 = 2136.
    d.end = uint64_t{g->imageOffset} + d.rowBytes * static_cast<uint64_t>(g->height - 1) +
            static_cast<uint64_t>(g->pixelBytesOfRow);
    return d;
}

} // namespace fuzzhost
