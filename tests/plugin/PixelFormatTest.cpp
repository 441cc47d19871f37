// Selector 27: which layouts are offered for which settings.
#include "DpxFixture.h"
#include "PluginTestSupport.h"
#include "TempDir.h"

#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <cstring>

namespace {

using fixture::Encoding;
using hostlib::Layout;
constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Offer {
    int32_t result;
    uint32_t layout;
};

Offer Ask(hostlib::Clip& clip, int32_t index, const void* prefs) {
    uint32_t layout = kUntouched;
    const int32_t r = clip.ChoosePixelFormat(index, layout, prefs);
    return {r, layout};
}

struct Case {
    const char* name;
    Encoding encoding;
    float gamma;            // 1.0 leaves the neutral record
    uint16_t inputWhite;    // 0: the clip's largest code
    bool nullRecord;
    Offer at0, at1, at2;
};

const Case kCases[] = {
    {"10-bit filled, no record", Encoding::Filled10, 1.0f, 0, true,
     {0, uint32_t(Layout::RGB10)}, {301, uint32_t(Layout::RGB10)}, {301, uint32_t(Layout::RGB10)}},
    {"10-bit filled, neutral record", Encoding::Filled10, 1.0f, 0, false,
     {0, uint32_t(Layout::RGB10)}, {301, uint32_t(Layout::RGB10)}, {301, uint32_t(Layout::RGB10)}},
    {"10-bit filled, gamma 1.0001", Encoding::Filled10, 1.0001f, 0, false,
     {0, uint32_t(Layout::BGRA8U)}, {0, uint32_t(Layout::BGRA32F)}, {301, kUntouched}},
    {"10-bit method B, no record", Encoding::Filled10B, 1.0f, 0, true,
     {0, uint32_t(Layout::RGB10)}, {301, uint32_t(Layout::RGB10)}, {301, uint32_t(Layout::RGB10)}},
    {"10-bit method B, gamma 1.0001", Encoding::Filled10B, 1.0001f, 0, false,
     {0, uint32_t(Layout::BGRA8U)}, {0, uint32_t(Layout::BGRA32F)}, {301, kUntouched}},
    {"10-bit packed, neutral", Encoding::Packed10, 1.0f, 0, false,
     {0, uint32_t(Layout::BGRA8U)}, {0, uint32_t(Layout::BGRA32F)}, {301, kUntouched}},
    // 16-bit codes do not fit the 15-bit layout: the float one follows it.
    {"16-bit, neutral", Encoding::Sixteen, 1.0f, 0, false,
     {0, uint32_t(Layout::BGRA15U)}, {0, uint32_t(Layout::BGRA32F)}, {301, uint32_t(Layout::BGRA15U)}},
    {"16-bit, no record", Encoding::Sixteen, 1.0f, 0, true,
     {0, uint32_t(Layout::BGRA15U)}, {0, uint32_t(Layout::BGRA32F)}, {301, uint32_t(Layout::BGRA15U)}},
    {"16-bit, input white 1023", Encoding::Sixteen, 1.0f, 1023, false,
     {0, uint32_t(Layout::BGRA8U)}, {0, uint32_t(Layout::BGRA32F)}, {301, kUntouched}},
};

TEST(PixelFormatChoice, TableOfOffers) {
    TempDir dir;
    for (const Case& c : kCases) {
        fixture::ImageSpec picture;
        picture.encoding = c.encoding;
        picture.WriteTo(dir / "c.dpx");
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(dir / "c.dpx"), 0);
        ASSERT_EQ(clip.GetClipInfo(), 0);
        ImporterDPXPrefsRec rec;
        std::memcpy(&rec, clip.Settings(), sizeof rec);
        rec.gamma = c.gamma;
        if (c.inputWhite) rec.inputWhitePoint = c.inputWhite;
        rec.units = 65536;  // not a conversion field
        const void* prefs = c.nullRecord ? nullptr : &rec;
        for (auto [index, want] : {std::pair{0, c.at0}, std::pair{1, c.at1}, std::pair{2, c.at2}}) {
            const Offer got = Ask(clip, index, prefs);
            EXPECT_EQ(got.result, want.result) << c.name << " index " << index;
            EXPECT_EQ(got.layout, want.layout) << c.name << " index " << index;
        }
        EXPECT_EQ(Ask(clip, -1, prefs).result, 301) << c.name;
    }
}

// A pass-through record on a depth with no pass-through layout: the handler
// refuses, which the dispatcher answers as 99, and nothing is written.
TEST(PixelFormatChoice, PassThroughOnAnUndescribedDepthWritesNothing) {
    hostlib::Clip clip(ThePlugin());
    ASSERT_EQ(clip.GetClipInfo(), 35);  // no file: bit depth 0
    const Offer got = Ask(clip, 0, nullptr);
    EXPECT_EQ(got.result, 99);
    EXPECT_EQ(got.layout, kUntouched);
}

} // namespace
