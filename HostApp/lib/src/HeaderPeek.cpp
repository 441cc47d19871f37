#include "hostlib/HeaderPeek.h"

#include <array>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace hostlib {
namespace {

uint32_t U32(const std::array<uint8_t, 2048>& h, std::size_t at, bool big) {
    uint32_t v = big ? (uint32_t{h[at]} << 24 | uint32_t{h[at + 1]} << 16 | uint32_t{h[at + 2]} << 8 | h[at + 3])
                     : (uint32_t{h[at + 3]} << 24 | uint32_t{h[at + 2]} << 16 | uint32_t{h[at + 1]} << 8 | h[at]);
    return v;
}

uint16_t U16(const std::array<uint8_t, 2048>& h, std::size_t at, bool big) {
    return big ? static_cast<uint16_t>(h[at] << 8 | h[at + 1]) : static_cast<uint16_t>(h[at + 1] << 8 | h[at]);
}

} // namespace

std::optional<HeaderFacts> PeekHeader(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::array<uint8_t, 2048> h{};
    in.read(reinterpret_cast<char*>(h.data()), h.size());
    if (in.gcount() < 4) {
        error = "too short to be an image file";
        return std::nullopt;
    }
    HeaderFacts f;
    const uint32_t magicBE = U32(h, 0, true);
    if (magicBE == 0x53445058 || magicBE == 0x58504453) {
        f.format = "DPX";
        f.bigEndian = magicBE == 0x53445058;
        f.width = U32(h, 772, f.bigEndian);
        f.height = U32(h, 776, f.bigEndian);
        f.descriptor = h[800];
        f.bitDepth = h[803];
        f.packed = f.bitDepth == 10 && U16(h, 804, f.bigEndian) == 0;
        const uint32_t rateBits = U32(h, 1940, f.bigEndian);
        float rate;
        std::memcpy(&rate, &rateBits, sizeof rate);
        f.frameRate = std::isfinite(rate) && rate > 0 ? rate : 0;
    } else if (magicBE == 0x802A5FD7 || magicBE == 0xD75F2A80) {
        f.format = "Cineon";
        f.bigEndian = magicBE == 0x802A5FD7;
        f.channels = h[193];
        f.bitDepth = h[198];
        f.width = U32(h, 200, f.bigEndian);
        f.height = U32(h, 204, f.bigEndian);
    } else {
        error = "not a DPX or Cineon file";
        return std::nullopt;
    }
    return f;
}

} // namespace hostlib
