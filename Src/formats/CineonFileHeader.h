#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr uint32_t kCineonMagic = 0x802A5FD7;
inline constexpr uint32_t kCineonUndefined = 0xFFFFFFFF;

#pragma pack(push, 1)

struct CineonChannel {
    uint8_t designator[2];
    uint8_t bitsPerPixel;
    uint8_t reserved;
    uint32_t pixelsPerLine;
    uint32_t linesPerImage;
    float minData;
    float minQuantity;
    float maxData;
    float maxQuantity;
};

// The first 2048 bytes of a Cineon file: the generic header and the motion
// picture film header. Numeric fields hold machine order once recognition
// has run.
struct CineonFileHeader {
    // File information
    uint32_t magic;
    uint32_t imageOffset;
    uint32_t genericSize;
    uint32_t industrySize;
    uint32_t userDataSize;
    uint32_t fileSize;
    char version[8];
    char fileName[100];
    char creationDate[12];
    char creationTime[12];
    char fileReserved[36];

    // Image information
    uint8_t orientation;
    uint8_t numberOfChannels;
    uint8_t imageReserved1[2];
    CineonChannel channel[8];
    float whitePoint[2];
    float redPrimary[2];
    float greenPrimary[2];
    float bluePrimary[2];
    char label[200];
    char imageReserved2[28];

    // Image data format
    uint8_t interleave;
    uint8_t packing;
    uint8_t dataSign;
    uint8_t imageSense;
    uint32_t endOfLinePadding;
    uint32_t endOfChannelPadding;
    char formatReserved[20];

    // Image origination
    int32_t xOffset;
    int32_t yOffset;
    char sourceFileName[100];
    char sourceDate[12];
    char sourceTime[12];
    char inputDevice[64];
    char inputDeviceModel[32];
    char inputDeviceSerial[32];
    float xDevicePitch;
    float yDevicePitch;
    float imageGamma;
    char originReserved[40];

    // Motion picture film
    uint8_t filmManufacturer;
    uint8_t filmType;
    uint8_t filmOffset;
    uint8_t filmReserved1;
    uint32_t filmPrefix;
    uint32_t filmCount;
    char filmFormat[32];
    uint32_t framePosition;
    float frameRate;
    char frameId[32];
    char slateInfo[200];
    char filmReserved2[740];
};

#pragma pack(pop)

static_assert(sizeof(CineonChannel) == 28);
static_assert(sizeof(CineonFileHeader) == 2048);
static_assert(std::is_trivially_copyable_v<CineonFileHeader>);
static_assert(offsetof(CineonFileHeader, imageOffset) == 4);
static_assert(offsetof(CineonFileHeader, fileSize) == 20);
static_assert(offsetof(CineonFileHeader, orientation) == 192);
static_assert(offsetof(CineonFileHeader, numberOfChannels) == 193);
static_assert(offsetof(CineonFileHeader, channel) == 196);
static_assert(offsetof(CineonFileHeader, channel) + offsetof(CineonChannel, bitsPerPixel) == 198);
static_assert(offsetof(CineonFileHeader, channel) + offsetof(CineonChannel, pixelsPerLine) == 200);
static_assert(offsetof(CineonFileHeader, channel) + offsetof(CineonChannel, linesPerImage) == 204);
static_assert(offsetof(CineonFileHeader, whitePoint) == 420);
static_assert(offsetof(CineonFileHeader, interleave) == 680);
static_assert(offsetof(CineonFileHeader, packing) == 681);
static_assert(offsetof(CineonFileHeader, endOfLinePadding) == 684);
static_assert(offsetof(CineonFileHeader, xOffset) == 712);
static_assert(offsetof(CineonFileHeader, xDevicePitch) == 972);
static_assert(offsetof(CineonFileHeader, filmManufacturer) == 1024);
static_assert(offsetof(CineonFileHeader, filmPrefix) == 1028);
static_assert(offsetof(CineonFileHeader, framePosition) == 1068);
static_assert(offsetof(CineonFileHeader, frameRate) == 1072);

// Reverses every numeric unit of the header in place; character and
// single-byte fields stay as they are. Applying it twice restores the header.
void SwapCineonFileHeader(CineonFileHeader& header);
