#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr uint32_t kDPXMagic = 0x53445058;  // "SDPX" read in machine order
inline constexpr uint32_t kDPXUndefined = 0xFFFFFFFF;
inline constexpr uint8_t kDPXDescriptorRGB = 50;

#pragma pack(push, 1)

struct DPXImageElement {
    uint32_t dataSign;
    uint32_t lowData;
    float lowQuantity;
    uint32_t highData;
    float highQuantity;
    uint8_t descriptor;
    uint8_t transfer;
    uint8_t colorimetric;
    uint8_t bitSize;
    uint16_t packing;
    uint16_t encoding;
    uint32_t dataOffset;
    uint32_t endOfLinePadding;
    uint32_t endOfImagePadding;
    char description[32];
};

// The first 2048 bytes of a DPX file, byte n of the struct being byte n of
// the file. Numeric fields hold machine order once recognition has run.
struct DPXFileHeader {
    // File information
    uint32_t magic;
    uint32_t imageOffset;
    char version[8];
    uint32_t fileSize;
    uint32_t dittoKey;
    uint32_t genericSize;
    uint32_t industrySize;
    uint32_t userSize;
    char fileName[100];
    char timeDate[24];
    char creator[100];
    char project[200];
    char copyright[200];
    uint32_t encryptKey;
    char fileReserved[104];

    // Image information
    uint16_t orientation;
    uint16_t numberOfElements;
    uint32_t pixelsPerLine;
    uint32_t linesPerElement;
    DPXImageElement element[8];
    char imageReserved[52];

    // Orientation
    uint32_t xOffset;
    uint32_t yOffset;
    float xCenter;
    float yCenter;
    uint32_t xOriginalSize;
    uint32_t yOriginalSize;
    char sourceFileName[100];
    char sourceTimeDate[24];
    char inputName[32];
    char inputSerial[32];
    uint16_t border[4];
    uint32_t pixelAspect[2];
    char orientationReserved[28];

    // Film industry
    char filmManufacturer[2];
    char filmType[2];
    char filmOffset[2];
    char filmPrefix[6];
    char filmCount[4];
    char filmFormat[32];
    uint32_t framePosition;
    uint32_t sequenceLength;
    uint32_t heldCount;
    float filmFrameRate;
    float shutterAngle;
    char frameId[32];
    char slateInfo[100];
    char filmReserved[56];

    // Television industry
    uint32_t timeCode;
    uint32_t userBits;
    uint8_t interlace;
    uint8_t fieldNumber;
    uint8_t videoSignal;
    uint8_t tvPadding;
    float horizontalSampleRate;
    float verticalSampleRate;
    float frameRate;  // temporal sampling rate
    float timeOffset;
    float gamma;
    float blackLevel;
    float blackGain;
    float breakPoint;
    float whiteLevel;
    float integrationTime;
    char tvReserved[76];
};

#pragma pack(pop)

static_assert(sizeof(DPXImageElement) == 72);
static_assert(sizeof(DPXFileHeader) == 2048);
static_assert(std::is_trivially_copyable_v<DPXFileHeader>);
static_assert(offsetof(DPXFileHeader, imageOffset) == 4);
static_assert(offsetof(DPXFileHeader, fileName) == 36);
static_assert(offsetof(DPXFileHeader, encryptKey) == 660);
static_assert(offsetof(DPXFileHeader, orientation) == 768);
static_assert(offsetof(DPXFileHeader, pixelsPerLine) == 772);
static_assert(offsetof(DPXFileHeader, linesPerElement) == 776);
static_assert(offsetof(DPXFileHeader, element) == 780);
static_assert(offsetof(DPXFileHeader, element) + offsetof(DPXImageElement, descriptor) == 800);
static_assert(offsetof(DPXFileHeader, element) + offsetof(DPXImageElement, bitSize) == 803);
static_assert(offsetof(DPXFileHeader, element) + offsetof(DPXImageElement, packing) == 804);
static_assert(offsetof(DPXFileHeader, element) + offsetof(DPXImageElement, endOfLinePadding) == 812);
static_assert(offsetof(DPXFileHeader, xOffset) == 1408);
static_assert(offsetof(DPXFileHeader, border) == 1620);
static_assert(offsetof(DPXFileHeader, pixelAspect) == 1628);
static_assert(offsetof(DPXFileHeader, filmManufacturer) == 1664);
static_assert(offsetof(DPXFileHeader, framePosition) == 1712);
static_assert(offsetof(DPXFileHeader, timeCode) == 1920);
static_assert(offsetof(DPXFileHeader, interlace) == 1928);
static_assert(offsetof(DPXFileHeader, frameRate) == 1940);
static_assert(offsetof(DPXFileHeader, integrationTime) == 1968);

// Reverses every numeric unit of the header in place; character and
// single-byte fields stay as they are. Applying it twice restores the header.
void SwapDPXFileHeader(DPXFileHeader& header);

// Samples per pixel of an image element descriptor; 0 for codes without a
// fixed count. Codes 128 and above arrive negative.
int DPXSamplesPerPixel(int8_t descriptor);
