#pragma once
#include <cstdint>

// Recognises a DPX or Cineon header in either byte order and brings it into
// machine order in place. Answers RES_OK with swapBytes telling whether the
// file is in the other order, or RES_UNRECOGNISED_FILE with the bytes left as
// they were. swapBytes is cleared first either way.
int32_t RecognizeHeader(uint8_t* header2048, bool& swapBytes);

// Reads the magic field of a recognised header image.
uint32_t HeaderMagic(const uint8_t* header2048);
