/*
 * Checks SourceRowBytes, which derives the length of one stored row from a recognised header, a
 * bit depth and a packed flag, or returns nothing when no valid length exists. Each case starts
 * from a small valid file that is recognised and then patched field by field, so impossible
 * headers can be tried without the fixture having to build them. The cases cover both formats, row
 * padding and the upper limit of 2^31 - 1 bytes.
 */
#include "DpxFixture.h"
#include "formats/HeaderRecognition.h"
#include "formats/RowGeometry.h"
#include "protocol/ResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

using fixture::Encoding;
using fixture::FileFormat;

// A recognised header image of a small file, then patched in machine order.
struct Patch {
    std::size_t offset;
    uint32_t value;
    // Narrow patches copy the first bytes of value, which hold its low part on a little-endian
    // machine.
    int width;  // bytes: 1, 2 or 4
};

// Patches go in after recognition, because only then is the image in machine order; applied
// earlier, they would be swapped along with the rest. Cases that do not patch the width keep 16
// pixels.
std::vector<uint8_t> Header(FileFormat format, Encoding encoding, std::initializer_list<Patch> patches) {
    fixture::PictureRecipe picture;
    picture.format = format;
    picture.encoding = encoding;
    picture.width = 16;
    picture.height = 1;
    std::vector<uint8_t> image = picture.Build();
    image.resize(2048);
    bool swap = false;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(RecognizeHeader(image.data(), swap), RES_OK);
    for (const Patch& p : patches) std::memcpy(image.data() + p.offset, &p.value, static_cast<std::size_t>(p.width));
    return image;
}

// Byte offsets from the start of the header, for the first DPX element and the first Cineon
// channel.
constexpr std::size_t kDPXWidth = 772, kDPXDescriptor = 800, kDPXBits = 803, kDPXPadding = 812;
constexpr std::size_t kCinChannels = 193, kCinBits = 198, kCinWidth = 200, kCinPadding = 684;
constexpr uint32_t kUndef = 0xFFFFFFFF;

TEST(RowGeometry, SourceRowBytes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        // Passed separately from the bit size in the header, so a case that changes one has to
        // keep the other in step.
        int32_t bitDepth;
        bool packed;
        // Empty means the header must be refused.
        std::optional<uint32_t> rowBytes;
    };
    // Unpacked pixels take their bits rounded up to whole bytes: 30 bits make 4, so 1920 pixels
    // give 7680, and one 10-bit channel makes 2, so 16 pixels give 32. Packed rows round up to
    // 32-bit words: 17 pixels are 510 bits, 16 words, 64 bytes. Undefined padding counts as 0, but
    // 0xFFFFFFFE is taken as a real and impossible size. A row of 0x7FFFFFFF bytes is still
    // accepted, and one byte of padding more is refused.
    const Case cases[] = {
        {"DPX filled 1920", Header(FileFormat::DPX, Encoding::Filled10, {{kDPXWidth, 1920, 4}}), 10, false, 7680},
        {"DPX filled, padding 4",
         Header(FileFormat::DPX, Encoding::Filled10, {{kDPXWidth, 1920, 4}, {kDPXPadding, 4, 4}}), 10, false, 7684},
        {"DPX padding undefined",
         Header(FileFormat::DPX, Encoding::Filled10, {{kDPXWidth, 1920, 4}, {kDPXPadding, kUndef, 4}}), 10, false,
         7680},
        {"DPX packed 2048", Header(FileFormat::DPX, Encoding::Packed10, {{kDPXWidth, 2048, 4}}), 10, true, 7680},
        {"DPX packed 17", Header(FileFormat::DPX, Encoding::Packed10, {{kDPXWidth, 17, 4}}), 10, true, 64},
        {"DPX 16-bit 4096", Header(FileFormat::DPX, Encoding::Sixteen, {{kDPXWidth, 4096, 4}}), 16, false, 24576},
        {"DPX RGBA 16-bit", Header(FileFormat::DPX, Encoding::Sixteen, {{kDPXDescriptor, 51, 1}}), 16, false, 128},
        {"DPX descriptor without samples", Header(FileFormat::DPX, Encoding::Filled10, {{kDPXDescriptor, 0, 1}}), 10,
         false, std::nullopt},
        {"DPX width 0", Header(FileFormat::DPX, Encoding::Filled10, {{kDPXWidth, 0, 4}}), 10, false, std::nullopt},
        {"DPX width negative", Header(FileFormat::DPX, Encoding::Filled10, {{kDPXWidth, 0x80000000u, 4}}), 10,
         false, std::nullopt},
        {"DPX row past 2^31-1", Header(FileFormat::DPX, Encoding::Filled10, {{kDPXWidth, 0x7FFFFFFF, 4}}), 10,
         false, std::nullopt},
        {"DPX huge padding", Header(FileFormat::DPX, Encoding::Filled10, {{kDPXPadding, 0xFFFFFFFEu, 4}}), 10,
         false, std::nullopt},
        {"DPX widest 8-bit luma row",
         Header(FileFormat::DPX, Encoding::Filled10,
                {{kDPXWidth, 0x7FFFFFFF, 4}, {kDPXDescriptor, 6, 1}, {kDPXBits, 8, 1}, {kDPXPadding, kUndef, 4}}),
         8, false, 0x7FFFFFFFu},
        {"DPX one byte past",
         Header(FileFormat::DPX, Encoding::Filled10,
                {{kDPXWidth, 0x7FFFFFFF, 4}, {kDPXDescriptor, 6, 1}, {kDPXBits, 8, 1}, {kDPXPadding, 1, 4}}),
         8, false, std::nullopt},
        {"DPX negative bit size", Header(FileFormat::DPX, Encoding::Filled10, {{kDPXBits, 0xF0, 1}}), -16, false,
         std::nullopt},
        {"Cineon 10-bit 1920", Header(FileFormat::Cineon, Encoding::Filled10, {{kCinWidth, 1920, 4}}), 10, false,
         7680},
        {"Cineon 16-bit", Header(FileFormat::Cineon, Encoding::Sixteen, {{kCinPadding, 2, 4}}), 16, false, 98},
        {"Cineon one channel", Header(FileFormat::Cineon, Encoding::Filled10, {{kCinChannels, 1, 1}}), 10, false, 32},
        {"Cineon channel byte 200", Header(FileFormat::Cineon, Encoding::Filled10, {{kCinChannels, 200, 1}}), 10,
         false, std::nullopt},
        {"Cineon bits 0", Header(FileFormat::Cineon, Encoding::Filled10, {{kCinBits, 0, 1}}), 0, false,
         std::nullopt},
        {"neither magic", Header(FileFormat::DPX, Encoding::Filled10, {{0, 0x12345678, 4}}), 10, false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals checks both whether a length came back and its value.
        EXPECT_EQ(SourceRowBytes(c.header.data(), c.bitDepth, c.packed), c.rowBytes);
    }
}

} // namespace
