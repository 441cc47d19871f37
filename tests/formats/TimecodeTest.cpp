/*
 * Checks how time code leaves the importer: a packed 32-bit value becomes text, a frame rate
 * becomes a rate and scale pair, and DescribeTimecode puts both into a host record. The first two
 * tests are tables run on the bare functions. The later ones build a picture file, copy its header
 * into a ClipFacts, run RecognizeHeader on it and then call DescribeTimecode. The record starts
 * out filled with 0xEE, so a stray or a missing write shows.
 */
#include "DpxFixture.h"
#include "formats/HeaderRecognition.h"
#include "formats/ClipFacts.h"
#include "formats/Timecode.h"
#include "protocol/HostRecords.h"
#include "protocol/ResultCodes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The 0x55 fill makes the check of out[11] prove that the formatter wrote the terminator itself.
// The string is built from exactly 11 characters, so a terminator written too early also fails the
// comparison.
std::string Text(uint32_t timecode, float rate) {
    char out[12];
    std::memset(out, 0x55, sizeof out);
    FormatSMPTETimecode(timecode, rate, out);
    EXPECT_EQ(out[11], '\0');
    return std::string(out, 11);
}

TEST(Timecode, Text) {
    struct Case {
        uint32_t timecode;
        float rate;
        const char* text;
    };
    // A digit prints as its nibble added to '0', so 0xC comes out as '<' and 0xF as '?'. From 50
    // to 60 the frame number is doubled and a set field flag adds one: 0x12 is frame 12, which
    // gives 24 or 25. The frame byte 0x3F counts as 3 * 10 + 15 = 45 and gives 90 or 91. Bit 6 of
    // the frame byte turns the colons into semicolons, which is why 0x52 still reads as frame 12.
    const Case cases[] = {
        {0x01234512, 24.0f, "01:23:45:12"},
        {0x01234512, 50.0f, "01:23:45:24"},
        {0x0123C512, 50.0f, "01:23:45:25"},   // second field, bit 15
        {0x81234512, 50.0f, "01:23:45:25"},   // second field, bit 31
        {0x01234512, 59.94f, "01:23:45:24"},
        {0x0123C512, 59.94f, "01:23:45:25"},
        {0x01234512, 60.0f, "01:23:45:24"},   // 60 still doubles
        {0x01234512, 49.99f, "01:23:45:12"},
        {0x01234512, 60.01f, "01:23:45:12"},
        {0x0123C512, 24.0f, "01:23:45:12"},   // field flags count only at 50 to 60
        {0x01234552, 29.97f, "01;23;45;12"},  // drop frame
        {0x0123450C, 24.0f, "01:23:45:0<"},   // units digits are not validated
        {0x3F7F7F3F, 24.0f, "3?:7?:7?:3?"},
        {0x40800080, 24.0f, "00:00:00:00"},   // bits 7, 23 and 30 play no part
        {0x0000003F, 50.0f, "00:00:00:90"},   // n = 2 * 45
        {0x0000803F, 60.0f, "00:00:00:91"},
        {0x00000000, std::numeric_limits<float>::quiet_NaN(), "00:00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(c.timecode, c.rate), c.text);
    }
}

TEST(Timecode, RateAndScale) {
    struct Case {
        float rate;
        int32_t expectedRate, expectedScale;
    };
    // 25 and 50 must match exactly (25.01 does not), while the 1001 rates allow a small distance:
    // 29.965 still counts as 29.97, 29.95 no longer does. Other rates above 0 and below 60 expect
    // rate 0 with scale 1001. Zero, negative, NaN and infinite rates, and those from 60 up, expect
    // 0 and 0.
    const Case cases[] = {
        {24.0f, 0, 1001},      {59.94f, 60000, 1001}, {29.97f, 30000, 1001}, {23.976f, 24000, 1001},
        {23.98f, 24000, 1001}, {30.0f, 0, 1001},      {25.0f, 25, 1},        {25.01f, 0, 1001},
        {50.0f, 50, 1},        {60.0f, 0, 0},         {0.0f, 0, 0},          {-24.0f, 0, 0},
        {std::bit_cast<float>(0xFFFFFFFFu), 0, 0},    {120.0f, 0, 0},        {29.965f, 30000, 1001},
        {29.95f, 0, 1001},     {1e-30f, 0, 1001},     {std::numeric_limits<float>::infinity(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate));
        // No case expects -7, so an output the function leaves unset fails the comparison.
        int32_t rate = -7, scale = -7;
        FrameRateToRateScale(c.rate, rate, scale);
        EXPECT_EQ(rate, c.expectedRate);
        EXPECT_EQ(scale, c.expectedScale);
    }
}

// Stands in for the 68-byte record a host passes in. The 0xEE fill differs from the zeros, rates
// and scales the tests expect.
struct TimecodeRecord {
    alignas(8) std::array<uint8_t, 68> bytes;
    TimecodeRecord() { bytes.fill(0xEE); }
    template <class T, std::size_t Offset>
    T Get(hostrec::Field<T, Offset> field) const {
        return hostrec::Get(bytes.data(), field);
    }
};

// Copies kHeaderSize bytes whatever the recipe holds, so Build must return at least that many.
// RecognizeHeader has to accept the header before DescribeTimecode is given it.
void Load(ClipFacts& clip, const fixture::PictureRecipe& picture) {
    std::vector<uint8_t> file = picture.Build();
    std::memcpy(clip.header, file.data(), ClipFacts::kHeaderSize);
    ASSERT_EQ(RecognizeHeader(clip.header, clip.swapBytes), RES_OK);
}

TEST(Timecode, SelectorWritesBothBlocks) {
    // The same picture is written in both byte orders and must give the same record.
    for (auto order : {fixture::ByteOrder::BigEndian, fixture::ByteOrder::LittleEndian}) {
        fixture::PictureRecipe picture;
        picture.byteOrder = order;
        picture.timeCode = 0x01234552;
        picture.frameRate = 29.97f;
        ClipFacts clip;
        Load(clip, picture);
        TimecodeRecord record;
        ASSERT_EQ(DescribeTimecode(clip.header, record.bytes.data()), RES_OK);

        using namespace hostrec::timecode;
        for (std::size_t block : {text0.offset, text1.offset}) {
            // Twelve bytes are compared: the eleven characters and the terminator.
            EXPECT_EQ(0, std::memcmp(record.bytes.data() + block, "01;23;45;12", 12));
            // The rest of each 18-byte text field is the host's.
            for (std::size_t i = block + 12; i < block + 18; ++i) EXPECT_EQ(record.bytes[i], 0xEE);
        }
        EXPECT_EQ(record.Get(rate0), 30000);
        EXPECT_EQ(record.Get(scale0), 1001);
        EXPECT_EQ(record.Get(rate1), 30000);
        EXPECT_EQ(record.Get(scale1), 1001);
        // The bytes ahead of the first text field are not part of the answer and must keep the
        // fill.
        for (std::size_t i = 0; i < text0.offset; ++i) EXPECT_EQ(record.bytes[i], 0xEE);
    }
}

TEST(Timecode, NothingToReport) {
    struct Case {
        const char* name;
        fixture::FileFormat format;
        uint32_t timecode;
    };
    // The Cineon case carries a usable time code, so its refusal can come only from the format.
    // The DPX case has a usable rate and lacks just the time code.
    const Case cases[] = {
        {"Cineon", fixture::FileFormat::Cineon, 0x01234512},
        {"undefined time code", fixture::FileFormat::DPX, fixture::kUndefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::PictureRecipe picture;
        picture.format = c.format;
        picture.timeCode = c.timecode;
        picture.frameRate = 24.0f;
        ClipFacts clip;
        Load(clip, picture);
        TimecodeRecord record;
        // The whole record is compared with this copy, since a refusal must not leave a
        // half-written answer.
        const TimecodeRecord before = record;
        EXPECT_EQ(DescribeTimecode(clip.header, record.bytes.data()), RES_UNSUPPORTED);
        EXPECT_EQ(record.bytes, before.bytes);
    }
}

// A writer that starts the image before the television header (ffmpeg at
// 1664) leaves pixels where the time code and the rate would be: a field
// that does not end at or before the image data is not there.
TEST(Timecode, FieldsInThePixelsAreNotThere) {
    struct Case {
        uint32_t imageOffset;
        int32_t answer;
        const char* text;
        int32_t rate, scale;
    };
    // The time code takes bytes 1920 to 1923 and the rate bytes 1940 to 1943. An image offset of
    // 1923 therefore cuts into the time code, 1924 just clears it, and 1944 is the first offset
    // that clears the rate too, which turns frame 12 into 24.
    const Case cases[] = {
        {1664, RES_UNSUPPORTED, nullptr, 0, 0},
        {1923, RES_UNSUPPORTED, nullptr, 0, 0},
        {1924, RES_OK, "01:23:45:12", 0, 0},  // the time code is there, the rate not: undefined, no doubling
        {1943, RES_OK, "01:23:45:12", 0, 0},
        {1944, RES_OK, "01:23:45:24", 50, 1},
        {2048, RES_OK, "01:23:45:24", 50, 1},
    };
    for (auto order : {fixture::ByteOrder::BigEndian, fixture::ByteOrder::LittleEndian}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.imageOffset);
            fixture::PictureRecipe picture;
            picture.byteOrder = order;
            picture.timeCode = 0x01234512;
            picture.frameRate = 50.0f;
            std::vector<uint8_t> file = picture.Build();
            // Changes just the offset field at byte 4. The time code and rate bytes stay in the
            // header, so the differing answers come from the offset alone.
            fixture::Poke32(file, 4, c.imageOffset, order);
            ClipFacts clip;
            std::memcpy(clip.header, file.data(), ClipFacts::kHeaderSize);
            ASSERT_EQ(RecognizeHeader(clip.header, clip.swapBytes), RES_OK);
            TimecodeRecord record;
            const TimecodeRecord before = record;
            ASSERT_EQ(DescribeTimecode(clip.header, record.bytes.data()), c.answer);
            // A null text marks a row that expects a refusal and an untouched record.
            if (!c.text) {
                EXPECT_EQ(record.bytes, before.bytes);
                continue;
            }
            using namespace hostrec::timecode;
            EXPECT_EQ(0, std::memcmp(record.bytes.data() + text0.offset, c.text, 12));
            EXPECT_EQ(0, std::memcmp(record.bytes.data() + text1.offset, c.text, 12));
            // Where the rate is missing the expected 0 still has to be written, as the fill would
            // read as another number.
            EXPECT_EQ(record.Get(rate0), c.rate);
            EXPECT_EQ(record.Get(scale0), c.scale);
            EXPECT_EQ(record.Get(rate1), c.rate);
            EXPECT_EQ(record.Get(scale1), c.scale);
        }
    }
}

} // namespace
