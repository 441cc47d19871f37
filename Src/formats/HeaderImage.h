#pragma once
#include "formats/CineonFileHeader.h"
#include "formats/DPXFileHeader.h"
#include "orvendian/ByteOrder.h"

#include <cstdint>
#include <cstring>

// Typed copies of the instance's raw header image. The image is plain bytes,
// so fields are read from a copy rather than through a cast.
inline DPXFileHeader LoadDPXHeader(const uint8_t* header2048) {
    DPXFileHeader h;
    std::memcpy(&h, header2048, sizeof h);
    return h;
}

inline CineonFileHeader LoadCineonHeader(const uint8_t* header2048) {
    CineonFileHeader h;
    std::memcpy(&h, header2048, sizeof h);
    return h;
}

// The formats are told apart by the DPX magic alone; anything else is
// treated as Cineon.
inline bool IsDPXHeader(const uint8_t* header2048) { return orvendian::LoadNative32(header2048) == kDPXMagic; }
