// The fixture writer is the yardstick of the decoding tests: check its bit
// layouts by hand once, and that every kind of file reads back.
#include "DpxFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fixture;

// Filled10 puts R in bits 22-31, G in 12-21 and B in 2-11, leaving the low two bits empty: 1023 <<
// 22 is 0xFFC00000. Filled10B sits two bits lower and leaves the top two empty.
TEST(Fixture, BitLayouts) {
    EXPECT_EQ(EncodeFilled10({1023, 0, 0}), 0xFFC00000u);
    EXPECT_EQ(EncodeFilled10({0, 1023, 0}), 0x003FF000u);
    EXPECT_EQ(EncodeFilled10({0, 0, 1023}), 0x00000FFCu);
    EXPECT_EQ(EncodeFilled10B({1023, 0, 0}), 0x3FF00000u);
    EXPECT_EQ(EncodeFilled10B({0, 1023, 0}), 0x000FFC00u);
    EXPECT_EQ(EncodeFilled10B({0, 0, 1023}), 0x000003FFu);

    // Pixel 0: R in bits 0-9 of word 0, G 10-19, B 20-29; pixel 1's R spans
    // bits 30-31 of word 0 and 0-7 of word 1.
    std::vector<Code> row(16);
    row[0] = {0x3FF, 0, 0};
    row[1] = {0x3FF, 0, 0};
    const std::vector<uint32_t> words = PackRow10(row);
    // 16 pixels of 30 bits are 480 bits, exactly 15 words.
    ASSERT_EQ(words.size(), 15u);
    EXPECT_EQ(words[0], 0xC00003FFu);
    EXPECT_EQ(words[1], 0x000000FFu);
    // Pixel 15 starts at bit 450, so its B starts at bit 470, which is bit 22 of word 14.
    row[15] = {0, 0, 0x3FF};
    EXPECT_EQ(PackRow10(row)[14], 0xFFC00000u);

    PictureRecipe s;
    s.width = 1;
    s.height = 1;
    s.codes = {{0x3FF, 0x001, 0x155}};
    s.encoding = Encoding::Sixteen;
    s.byteOrder = ByteOrder::BigEndian;
    const std::vector<uint8_t> be = s.Build();
    // Codes go into 16 bits unscaled, high byte first: 0x3FF becomes 03 FF.
    EXPECT_EQ(std::vector<uint8_t>(be.begin() + 2048, be.end()), (std::vector<uint8_t>{0x03, 0xFF, 0x00, 0x01, 0x01, 0x55}));
}

TEST(Fixture, EveryKindReadsBack) {
    for (auto format : {FileFormat::DPX, FileFormat::Cineon}) {
        for (auto encoding : {Encoding::Filled10, Encoding::Filled10B, Encoding::Packed10, Encoding::Sixteen}) {
            if (format == FileFormat::Cineon && (encoding == Encoding::Packed10 || encoding == Encoding::Filled10B))
                continue;
            for (auto order : {ByteOrder::BigEndian, ByteOrder::LittleEndian}) {
                PictureRecipe s;
                s.format = format;
                s.encoding = encoding;
                s.byteOrder = order;
                // 48 pixels are three groups of 16, so packed rows end on a word boundary too.
                s.width = 48;
                s.height = 5;
                s.endOfLinePadding = 8;
                // An offset other than 2048, together with row padding, catches a reader that
                // assumes either default.
                s.imageOffset = 4096;
                const std::vector<uint8_t> file = s.Build();
                EXPECT_EQ(file.size(), 4096 + 5 * (s.DataRowBytes() + 8));
                EXPECT_EQ(DecodeCodes(s, file), s.ResolvedCodes());
                // The offset field must follow the file's own byte order, like the pixels.
                EXPECT_EQ(Peek32(file, 4, order), 4096u);
            }
        }
    }
}

TEST(Fixture, PatternSpansTheRange) {
    const std::vector<Code> p = TestPattern(16, 4, 10);
    // The first and last pixels must hit both ends of the 10-bit range exactly, and nothing
    // between may exceed it.
    EXPECT_EQ(p.front(), (Code{0, 0, 0}));
    EXPECT_EQ(p.back(), (Code{1023, 1023, 1023}));
    for (const Code& c : p) EXPECT_LE(std::max({c.r, c.g, c.b}), 1023);
}

} // namespace
