// The row size of the forms the first kernels read: whole pixels one after
// another, not rounded up to a 32-bit word.
#include "DpxFixture.h"
#include "formats/ClipFormat.h"
#include "formats/ElementFormat.h"
#include "formats/HeaderRecognition.h"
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
    int width;  // bytes: 1 or 4
};

std::vector<uint8_t> Header(FileFormat format, Encoding encoding, std::initializer_list<Patch> patches) {
    fixture::PictureRecipe picture;
    picture.format = format;
    picture.encoding = encoding;
    picture.width = 16;
    picture.height = 1;
    std::vector<uint8_t> image = picture.Build();
    image.resize(2048);
    bool swap = false;
    EXPECT_EQ(RecognizeHeader(image.data(), swap), RES_OK);
    for (const Patch& p : patches) std::memcpy(image.data() + p.offset, &p.value, static_cast<std::size_t>(p.width));
    return image;
}

constexpr std::size_t kDPXWidth = 772, kDPXPadding = 812;
constexpr std::size_t kCinWidth = 200, kCinPadding = 684;
constexpr uint32_t kUndef = 0xFFFFFFFF;

// Through clip description, from the header's own fields; 0: refused.
TEST(FirstKernelRows, SizedFromTheHeader) {
    const struct Case {
        const char* name;
        std::vector<uint8_t> header;
        uint32_t rowBytes;
    } cases[] = {
        {"DPX filled 1920", Header(FileFormat::DPX, Encoding::Filled10, {{kDPXWidth, 1920, 4}}), 7680},
        {"DPX filled, padding 4",
         Header(FileFormat::DPX, Encoding::Filled10, {{kDPXWidth, 1920, 4}, {kDPXPadding, 4, 4}}), 7684},
        {"DPX padding undefined",
         Header(FileFormat::DPX, Encoding::Filled10, {{kDPXWidth, 1920, 4}, {kDPXPadding, kUndef, 4}}), 7680},
        {"DPX packed 2048", Header(FileFormat::DPX, Encoding::Packed10, {{kDPXWidth, 2048, 4}}), 7680},
        {"DPX 16-bit 4096", Header(FileFormat::DPX, Encoding::Sixteen, {{kDPXWidth, 4096, 4}}), 24576},
        {"DPX huge padding", Header(FileFormat::DPX, Encoding::Filled10, {{kDPXPadding, 0xFFFFFFFEu, 4}}), 0},
        {"Cineon 10-bit 1920", Header(FileFormat::Cineon, Encoding::Filled10, {{kCinWidth, 1920, 4}}), 7680},
        {"Cineon 16-bit, padding 2", Header(FileFormat::Cineon, Encoding::Sixteen, {{kCinPadding, 2, 4}}), 98},
        // Three pixels of 6 bytes: the row ends inside a word.
        {"Cineon 16-bit odd width", Header(FileFormat::Cineon, Encoding::Sixteen, {{kCinWidth, 3, 4}}), 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipFormat f = ExamineClipFormat(c.header.data());
        EXPECT_FALSE(f.generic);
        EXPECT_EQ(f.rows.rowBytes, c.rowBytes);
        EXPECT_EQ(f.result, c.rowBytes ? RES_OK : RES_UNSUPPORTED_IMAGE);
    }
}

TEST(FirstKernelRows, OutsideTheRowRange) {
    const auto rgb = [](int32_t bits, SamplePacking packing, uint32_t padding) {
        ElementFormat f;
        f.bits = bits;
        f.packing = packing;
        f.rowPadding = padding;
        return f;
    };
    const struct Case {
        const char* name;
        ElementFormat format;
        int64_t width;
        std::optional<uint32_t> rowBytes;
    } cases[] = {
        {"width 0", rgb(10, SamplePacking::FilledA, 0), 0, std::nullopt},
        {"width negative", rgb(10, SamplePacking::FilledA, 0), -1, std::nullopt},
        {"width past 31 bits", rgb(10, SamplePacking::Packed, 0), int64_t{1} << 31, std::nullopt},
        {"10-bit row past 2^31-1", rgb(10, SamplePacking::FilledA, 0), 0x7FFFFFFF, std::nullopt},
        {"widest 16-bit row", rgb(16, SamplePacking::FilledA, 1), 357913941, 0x7FFFFFFFu},
        {"one byte past", rgb(16, SamplePacking::FilledA, 2), 357913941, std::nullopt},
        {"packed 17", rgb(10, SamplePacking::Packed, 0), 17, 64},
        {"no depth", rgb(0, SamplePacking::FilledA, 0), 16, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstKernelRowBytes(c.format, c.width), c.rowBytes);
    }
}

} // namespace
