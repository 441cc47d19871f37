/*
 * Builds headers with the fixture writer, passes them to RecognizeHeader and checks the result
 * code, the swap flag and the image it leaves behind. Recognition works in place: it turns the
 * 2048 bytes into machine order, and only then can LoadDPXHeader or LoadCineonHeader read fields
 * from them. The tests cover both formats in both byte orders, unknown starts, and fields marked
 * undefined.
 */
#include "DpxFixture.h"
#include "formats/CineonFileHeader.h"
#include "formats/DPXFileHeader.h"
#include "formats/HeaderImage.h"
#include "formats/HeaderRecognition.h"
#include "protocol/ResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using fixture::ByteOrder;
using fixture::FileFormat;

// Cuts off the picture data, leaving the 2048 bytes that the recognition and load functions work
// on through a bare pointer.
std::vector<uint8_t> HeaderOf(const fixture::PictureRecipe& picture) {
    std::vector<uint8_t> file = picture.Build();
    file.resize(2048);
    return file;
}

TEST(HeaderRecognition, FourMagicOrders) {
    struct Case {
        const char* name;
        FileFormat format;
        ByteOrder order;
        uint8_t firstBytes[4];
        uint32_t magic;
        // Expected values assume a little-endian machine, where big-endian files are the ones
        // needing a swap.
        bool swapped;
    };
    const Case cases[] = {
        {"DPX big-endian", FileFormat::DPX, ByteOrder::BigEndian, {0x53, 0x44, 0x50, 0x58}, kDPXMagic, true},
        {"DPX little-endian", FileFormat::DPX, ByteOrder::LittleEndian, {0x58, 0x50, 0x44, 0x53}, kDPXMagic,
         false},
        {"Cineon big-endian", FileFormat::Cineon, ByteOrder::BigEndian, {0x80, 0x2A, 0x5F, 0xD7}, kCineonMagic,
         true},
        {"Cineon little-endian", FileFormat::Cineon, ByteOrder::LittleEndian, {0xD7, 0x5F, 0x2A, 0x80},
         kCineonMagic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::PictureRecipe picture;
        picture.format = c.format;
        picture.byteOrder = c.order;
        // 1920 is 0x00000780, which would read as 0x80070000 if the swap were missed.
        picture.width = 1920;
        picture.height = 3;
        picture.endOfLinePadding = 4;
        // The bytes 01 23 45 12 all differ, so any wrong order changes the value.
        picture.timeCode = 0x01234512;
        picture.frameRate = 24.0f;
        picture.codes.assign(std::size_t{1920} * 3, {});
        const std::vector<uint8_t> file = HeaderOf(picture);
        // Checks the fixture itself first; with a wrong magic the remaining checks would mean
        // nothing.
        ASSERT_EQ(0, std::memcmp(file.data(), c.firstBytes, 4));

        std::vector<uint8_t> image = file;
        // Starts at the opposite of the expected answer, so the flag must really be written.
        bool swap = !c.swapped;
        ASSERT_EQ(RecognizeHeader(image.data(), swap), RES_OK);
        EXPECT_EQ(swap, c.swapped);
        EXPECT_EQ(HeaderMagic(image.data()), c.magic);
        if (!c.swapped) {
            EXPECT_EQ(image, file) << "a header in machine order stays as read";
        }

        if (c.format == FileFormat::DPX) {
            const DPXFileHeader h = LoadDPXHeader(image.data());
            EXPECT_EQ(h.imageOffset, 2048u);
            EXPECT_EQ(h.pixelsPerLine, 1920u);
            EXPECT_EQ(h.linesPerElement, 3u);
            EXPECT_EQ(h.element[0].bitSize, 10);
            EXPECT_EQ(h.element[0].packing, 1);
            EXPECT_EQ(h.element[0].endOfLinePadding, 4u);
            EXPECT_EQ(h.timeCode, 0x01234512u);
            EXPECT_EQ(h.frameRate, 24.0f);
            // Text and single-byte fields have no byte order, so they are compared with the file
            // as it was before the swap.
            EXPECT_EQ(0, std::memcmp(h.fileName, file.data() + 36, 100));
            EXPECT_EQ(h.element[0].descriptor, file[800]);
        } else {
            const CineonFileHeader h = LoadCineonHeader(image.data());
            EXPECT_EQ(h.channel[0].pixelsPerLine, 1920u);
            EXPECT_EQ(h.channel[0].linesPerImage, 3u);
            EXPECT_EQ(h.endOfLinePadding, 4u);
            EXPECT_EQ(h.channel[0].bitsPerPixel, file[198]);
            EXPECT_EQ(h.packing, file[681]);
            EXPECT_EQ(h.numberOfChannels, 3);
        }
    }
}

TEST(HeaderRecognition, OtherStartsAreRefusedUntouched) {
    // Several starts miss a real magic by one in the last byte: SDPY for SDPX, XPDT for XPDS, and
    // D6 for D7. This shows that all four bytes count.
    const uint8_t starts[][4] = {
        {0, 0, 0, 0}, {'S', 'D', 'P', 'Y'}, {0x80, 0x2A, 0x5F, 0xD6}, {'X', 'P', 'D', 'T'}, {0xFF, 0xFF, 0xFF, 0xFF},
    };
    for (const auto& start : starts) {
        fixture::PictureRecipe picture;
        std::vector<uint8_t> image = HeaderOf(picture);
        std::memcpy(image.data(), start, 4);
        const std::vector<uint8_t> before = image;
        // Starts as true, so the check below proves that a refusal resets the flag as well.
        bool swap = true;
        EXPECT_EQ(RecognizeHeader(image.data(), swap), RES_UNRECOGNISED_FILE);
        EXPECT_FALSE(swap);
        // The whole image is compared, so a swap done before the refusal would be noticed.
        EXPECT_EQ(image, before);
    }
}

TEST(HeaderRecognition, UndefinedFieldsStayUndefined) {
    fixture::PictureRecipe picture;
    picture.endOfLinePadding = fixture::kUndefined;
    picture.pixelAspectHorizontal = fixture::kUndefined;
    std::vector<uint8_t> image = HeaderOf(picture);
    bool swap = false;
    ASSERT_EQ(RecognizeHeader(image.data(), swap), RES_OK);
    const DPXFileHeader h = LoadDPXHeader(image.data());
    EXPECT_EQ(h.element[0].endOfLinePadding, kDPXUndefined);
    EXPECT_EQ(h.pixelAspect[0], kDPXUndefined);
    // The recipe above does not set a time code, so this relies on the fixture writing it as
    // undefined by default.
    EXPECT_EQ(h.timeCode, kDPXUndefined);
}

} // namespace
