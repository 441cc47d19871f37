#include "formats/HeaderRecognition.h"

#include "formats/CineonFileHeader.h"
#include "formats/DPXFileHeader.h"
#include "host/ResultCodes.h"

#include <cstring>

namespace {

// Byte-reversed magics, as a file in the other order reads in machine order.
constexpr uint32_t kDPXMagicSwapped = 0x58504453;
constexpr uint32_t kCineonMagicSwapped = 0xD75F2A80;

// The header image is raw bytes: swap a copy and write it back rather than
// reading the bytes through another type.
template <class Header, void (*Swap)(Header&)>
void SwapInPlace(uint8_t* bytes) {
    Header header;
    std::memcpy(&header, bytes, sizeof header);
    Swap(header);
    std::memcpy(bytes, &header, sizeof header);
}

} // namespace

uint32_t HeaderMagic(const uint8_t* header2048) {
    uint32_t magic;
    std::memcpy(&magic, header2048, sizeof magic);
    return magic;
}

int32_t RecognizeHeader(uint8_t* header2048, bool& swapBytes) {
    swapBytes = false;
    switch (HeaderMagic(header2048)) {
    case kDPXMagic:
    case kCineonMagic:
        return RES_OK;
    case kDPXMagicSwapped:
        SwapInPlace<DPXFileHeader, SwapDPXFileHeader>(header2048);
        swapBytes = true;
        return RES_OK;
    case kCineonMagicSwapped:
        SwapInPlace<CineonFileHeader, SwapCineonFileHeader>(header2048);
        swapBytes = true;
        return RES_OK;
    default:
        return RES_UNRECOGNISED_FILE;
    }
}
