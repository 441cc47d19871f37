// A 16-bit clip whose codes are a 10-bit clip's scaled to 16 bits converts,
// under every preset, to the 10-bit clip's picture: through the stored
// record's range, the frame's table and the image writer.
#include "DpxFixture.h"
#include "ImageReadBack.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Every 10-bit code once, in rows of 64; the 16-bit clip holds the same
// codes on its own scale.
fixture::PictureRecipe Ramp(fixture::Encoding encoding) {
    fixture::PictureRecipe s;
    s.encoding = encoding;
    s.width = 64;
    s.height = 16;
    const bool wide = encoding == fixture::Encoding::Sixteen;
    for (uint32_t c = 0; c < 1024; ++c) {
        const auto v = static_cast<uint16_t>(wide ? std::lround(c * 65535.0 / 1023.0) : c);
        s.codes.push_back({v, v, v});
    }
    return s;
}

TEST(EveryDepthConvert, SixteenBitClipGivesTheTenBitPicture) {
    TempDir dir;
    const std::string ten = dir / "ten.dpx", sixteen = dir / "sixteen.dpx";
    fixture::WriteFile(ten, Ramp(fixture::Encoding::Filled10).Build());
    fixture::WriteFile(sixteen, Ramp(fixture::Encoding::Sixteen).Build());
    for (const char* preset : {"standard", "video", "full-range", "over-range"}) {
        SCOPED_TRACE(preset);
        for (const std::string& clip : {ten, sixteen}) {
            const auto r = RunImporthost("convert " + Quote(clip) + " " + Quote(clip + ".exr") + " --preset " + preset);
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out.find("float range"), std::string::npos) << r.out;
        }
        const ExrRead want = ReadExr(ten + ".exr"), got = ReadExr(sixteen + ".exr");
        ASSERT_EQ(got.rgb.size(), want.rgb.size());
        for (std::size_t i = 0; i < want.rgb.size(); ++i)
            ASSERT_NEAR(got.rgb[i], want.rgb[i], 2.5e-3f) << "10-bit code " << i / 3;
    }
}

} // namespace
