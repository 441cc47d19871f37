#include "formats/HeaderRecognition.h"

#include "formats/CineonFileHeader.h"
#include "formats/DPXFileHeader.h"
#include "orvendian/ByteOrder.h"
#include "protocol/ResultCodes.h"

#include <cstring>

namespace {

// Byte-reversed magics, as a file in the other order reads in machine order.
constexpr uint32_t kDPXMagicSwapped = orvendian::Reverse32(kDPXMagic);
constexpr uint32_t kCineonMagicSwapped = orvendian::Reverse32(kCineonMagic);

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

uint32_t HeaderMagic(const uint8_t* header2048) { return orvendian::LoadNative32(header2048); }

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
