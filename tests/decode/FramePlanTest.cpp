// The frame request's checks and geometry, without a host or a file.
#include "DpxFixture.h"
#include "decode/FramePlan.h"
#include "formats/ClipFormat.h"
#include "formats/HeaderRecognition.h"
#include "protocol/PixelFormats.h"
#include "protocol/ResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using fixture::Encoding;

// A described clip of the picture's header, its header patched afterwards.
ClipFacts Described(const fixture::PictureRecipe& picture, const std::function<void(std::vector<uint8_t>&)>& patch = {}) {
    std::vector<uint8_t> bytes = picture.Build();
    if (patch) patch(bytes);
    bytes.resize(ClipFacts::kHeaderSize);
    ClipFacts clip;
    std::memcpy(clip.header, bytes.data(), ClipFacts::kHeaderSize);
    EXPECT_EQ(RecognizeHeader(clip.header, clip.swapBytes), RES_OK);
    clip.format = ExamineClipFormat(clip.header);
    clip.formatResult = RES_OK;
    return clip;
}

TEST(FramePlan, Geometry) {
    struct Case {
        const char* what;
        fixture::PictureRecipe picture;
        uint32_t diskBufferSize;
        uint32_t rowBytes, pixelBytesOfRow, bandRows;
        uint64_t imageStart, readUnit;
    };
    fixture::PictureRecipe hd;
    hd.width = 1920;
    hd.height = 1080;
    const Case cases[] = {
        {"filled 10-bit HD", hd, 4096, 7680, 7680, 273, 2048, 4096},
        {"padded rows", fixture::With(hd, [](auto& s) { s.endOfLinePadding = 64; }), 512, 7744, 7680, 270, 2048, 512},
        {"undefined padding is none", fixture::With(hd, [](auto& s) { s.endOfLinePadding = fixture::kUndefined; }),
         4096, 7680, 7680, 273, 2048, 4096},
        {"Cineon, undefined padding", fixture::With(hd, [](auto& s) {
             s.format = fixture::FileFormat::Cineon;
             s.endOfLinePadding = fixture::kUndefined;
         }),
         4096, 7680, 7680, 273, 2048, 4096},
        {"packed", fixture::With(hd, [](auto& s) { s.encoding = Encoding::Packed10; }), 0, 7200, 7200, 291, 2048,
         4096},
        {"16-bit, data further in", fixture::With(hd, [](auto& s) {
             s.encoding = Encoding::Sixteen;
             s.imageOffset = 8192;
         }),
         4096, 11520, 11520, 182, 8192, 4096},
        {"a row above 2 MiB is a band of its own", fixture::With(hd, [](auto& s) {
             s.height = 2;
             s.endOfLinePadding = 0x300000;
         }),
         4096, 7680 + 0x300000, 7680, 1, 2048, 4096},
        {"padding larger than the pixels is read row by row", fixture::With(hd, [](auto& s) {
             s.height = 100;
             s.endOfLinePadding = 0x10000;
         }),
         4096, 7680 + 0x10000, 7680, 1, 2048, 4096},
        {"smaller padding is read with the rows", fixture::With(hd, [](auto& s) {
             s.height = 100;
             s.endOfLinePadding = 0x10000 - 4;
         }),
         4096, 7680 + 0x10000 - 4, 7680, 28, 2048, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FramePlan plan;
        ASSERT_EQ(PlanFrame(Described(c.picture), PIXFMT_BGRA8U, true, c.diskBufferSize, plan), RES_OK);
        EXPECT_EQ(plan.layout, PIXFMT_BGRA8U);
        EXPECT_EQ(plan.bytesPerPixel, 4);
        EXPECT_EQ(plan.rowBytes, c.rowBytes);
        EXPECT_EQ(plan.pixelBytesOfRow, c.pixelBytesOfRow);
        EXPECT_EQ(plan.bandRows, c.bandRows);
        EXPECT_EQ(plan.imageStart, c.imageStart);
        EXPECT_EQ(plan.readUnit, c.readUnit);
        EXPECT_EQ(plan.imageEnd, c.imageStart + uint64_t{c.rowBytes} * (c.picture.height - 1) + c.pixelBytesOfRow);
    }
}

// The pixel data must be in the file, the last row's padding need not;
// reads end at the file's size rounded up to the read unit.
TEST(FramePlan, FitToTheFile) {
    fixture::PictureRecipe padded;
    padded.width = 16;
    padded.height = 3;
    padded.endOfLinePadding = 8;
    FramePlan plan;
    ASSERT_EQ(PlanFrame(Described(padded), PIXFMT_BGRA8U, true, 4096, plan), RES_OK);
    const int64_t end = 2048 + 72 * 2 + 64;
    ASSERT_EQ(plan.imageEnd, uint64_t(end));
    const struct {
        int64_t fileSize;
        int32_t result;
        uint64_t readEnd;
    } cases[] = {{end, RES_OK, 4096}, {end + 8, RES_OK, 4096}, {4097, RES_OK, 8192},
                 {end - 1, RES_READ_FAILED, 0}, {0, RES_READ_FAILED, 0}, {-1, RES_READ_FAILED, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileSize);
        FramePlan fitted = plan;
        EXPECT_EQ(FitPlanToFile(fitted, c.fileSize), c.result);
        if (c.result == RES_OK) {
            EXPECT_EQ(fitted.readEnd, c.readEnd);
        }
    }
}

// Each refusal, in the order the checks run: a clip that fails two of them
// gets the first one's answer.
TEST(FramePlan, Refusals) {
    fixture::PictureRecipe sixteen;
    sixteen.encoding = Encoding::Sixteen;
    fixture::PictureRecipe filled;
    fixture::PictureRecipe packed;
    packed.encoding = Encoding::Packed10;
    // Rows of 65535 bytes, 65536 of them: the image ends 65536 bytes short
    // of 4 GiB plus its offset.
    const auto tall = [](uint32_t imageOffset) {
        fixture::PictureRecipe s;
        s.height = 1;
        s.endOfLinePadding = 65535 - 16 * 4;
        s.imageOffset = imageOffset;
        return s;
    };
    const auto tallClip = [&](uint32_t imageOffset) {
        ClipFacts c = Described(tall(imageOffset), [](std::vector<uint8_t>& b) {
            fixture::Poke32(b, 776, 65536, fixture::ByteOrder::BigEndian);
        });
        c.format.height = 65536;
        return c;
    };
    ClipFacts undescribed = Described(filled);
    undescribed.formatResult = RES_UNSUPPORTED_DESCRIPTOR;
    ClipFacts noRows = Described(filled);
    noRows.format.height = 0;

    struct Case {
        const char* what;
        ClipFacts clip;
        uint32_t layout;
        bool suites;
        int32_t result;
    };
    const Case cases[] = {
        {"the clip's own answer first", undescribed, 0, false, RES_UNSUPPORTED_DESCRIPTOR},
        {"a layout of none of the four", Described(filled), 0x12345678, false, RES_BUFFER_FAILED},
        {"RGB10 of 16-bit data", Described(sixteen), PIXFMT_RGB10, false, RES_UNSUPPORTED},
        {"RGB10 of packed data", Described(packed), PIXFMT_RGB10, true, RES_UNSUPPORTED},
        {"BGRA15U of 10-bit data", Described(filled), PIXFMT_BGRA15U, true, RES_UNSUPPORTED},
        {"no frame suites", noRows, PIXFMT_BGRA8U, false, RES_BUFFER_FAILED},
        {"no rows", noRows, PIXFMT_BGRA8U, true, RES_UNSUPPORTED_IMAGE},
        {"an image ending one byte past 4 GiB", tallClip(65537), PIXFMT_BGRA8U, true, RES_READ_FAILED},
        {"an image ending at 4 GiB", tallClip(65536), PIXFMT_BGRA8U, true, RES_OK},
        {"RGB10 of filled data", Described(filled), PIXFMT_RGB10, true, RES_OK},
        {"BGRA15U of 16-bit data", Described(sixteen), PIXFMT_BGRA15U, true, RES_OK},
    };
    for (const Case& c : cases) {
        FramePlan plan;
        EXPECT_EQ(PlanFrame(c.clip, c.layout, c.suites, 4096, plan), c.result) << c.what;
    }
}

} // namespace
