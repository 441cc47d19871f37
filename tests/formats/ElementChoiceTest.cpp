// The importer's choice of picture and alpha element, through the format
// examination clip description makes, held to the table the host's element
// report is held to.
#include "ElementCases.h"
#include "formats/ClipFacts.h"
#include "formats/ClipFormat.h"
#include "formats/HeaderRecognition.h"
#include "protocol/ResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ElementChoice, PictureAndAlphaAsTheHostReportsThem) {
    for (const fixture::ElementCase& c : fixture::ElementCases()) {
        SCOPED_TRACE(c.name);
        ClipFacts clip;
        std::memcpy(clip.header, c.file.data(), std::min<std::size_t>(c.file.size(), ClipFacts::kHeaderSize));
        ASSERT_EQ(RecognizeHeader(clip.header, clip.swapBytes), RES_OK);
        const ClipFormat f = ExamineClipFormat(clip.header, static_cast<int64_t>(c.file.size()));
        ASSERT_EQ(f.result, RES_OK);
        EXPECT_EQ(f.element, fixture::ElementWithUse(c, fixture::kThePicture));
        const int alpha = fixture::ElementWithUse(c, fixture::kTheAlpha);
        ASSERT_EQ(f.alphaElement.has_value(), alpha >= 0);
        EXPECT_EQ(f.picture.HasAlpha() || f.alphaElement.has_value(), c.alpha);
        if (alpha < 0) continue;
        // Its rows are where its own element says.
        EXPECT_EQ(f.alphaRows.offset, fixture::Peek32(c.file, fixture::ElementAt(alpha) + fixture::element::kDataOffset,
                                                      fixture::ByteOrder::BigEndian));
        EXPECT_GT(f.alphaRows.rowBytes, 0u);
    }
}

} // namespace
