// Selector 27: which layouts are offered for which settings.
#include "DpxFixture.h"
#include "PluginTestSupport.h"
#include "TempDir.h"
#include "TwelveBitFixture.h"

#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <cstring>
#include <filesystem>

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
        fixture::PictureRecipe picture;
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

// The float layout a 16-bit clip offers under neutral settings holds each
// code as code / 65535, exactly, whatever else the record holds.
TEST(PixelFormatChoice, SixteenBitFloatUnderNeutralSettingsIsEachCodeOver65535) {
    TempDir dir;
    fixture::PictureRecipe picture;
    picture.encoding = Encoding::Sixteen;
    picture.width = 64;
    picture.height = 4;
    picture.codes.clear();
    for (uint32_t i = 0; i < 64 * 4; ++i)
        picture.codes.push_back({static_cast<uint16_t>(i * 257 + 1), static_cast<uint16_t>(65535 - i * 255),
                                 static_cast<uint16_t>(i * 131 + i % 2)});
    picture.WriteTo(dir / "c.dpx");
    hostlib::Clip clip(ThePlugin());
    ASSERT_EQ(clip.Open(dir / "c.dpx"), 0);
    ASSERT_EQ(clip.GetClipInfo(), 0);
    ImporterDPXPrefsRec rec;
    std::memcpy(&rec, clip.Settings(), sizeof rec);
    rec.units = 1;  // not a conversion field
    for (const void* prefs : {static_cast<const void*>(nullptr), static_cast<const void*>(&rec)}) {
        hostlib::FramePtr frame;
        ASSERT_EQ(clip.GetSourceFrame(uint32_t(Layout::BGRA32F), prefs, frame), 0);
        for (int y = 0; y < 4; ++y) {
            const char* row = frame->pixels + std::ptrdiff_t(3 - y) * frame->rowBytes;  // bottom-up
            for (int x = 0; x < 64; ++x) {
                const fixture::Code& c = picture.codes[std::size_t(y * 64 + x)];
                float bgra[4];
                std::memcpy(bgra, row + 16 * x, sizeof bgra);
                ASSERT_EQ(bgra[2], float(c.r) / 65535.0f) << x << "," << y;
                ASSERT_EQ(bgra[1], float(c.g) / 65535.0f) << x << "," << y;
                ASSERT_EQ(bgra[0], float(c.b) / 65535.0f) << x << "," << y;
            }
        }
    }
}

// 12-bit codes do not fit the 15-bit layout either: under neutral settings
// float follows it, each code as code / 4095 whatever else the record holds.
// Packed 12-bit data always convert, through the same float table.
TEST(PixelFormatChoice, TwelveBitFloatHoldsEveryCodeOver4095) {
    using fixture::TwelveBitForm;
    const std::vector<fixture::Code> codes = fixture::EveryTwelveBitCode();
    const std::pair<TwelveBitForm, const char*> forms[] = {{TwelveBitForm::FilledA, "c.dpx"},
                                                           {TwelveBitForm::FilledB, "c.dpx"},
                                                           {TwelveBitForm::Packed, "c.dpx"},
                                                           {TwelveBitForm::CineonWords, "c.cin"}};
    TempDir dir;
    for (const auto& [form, name] : forms) {
        SCOPED_TRACE(static_cast<int>(form));
        fixture::WriteFile(dir / name, fixture::BuildTwelveBit(form, fixture::ByteOrder::BigEndian, 64, 64, codes));
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(dir / name), 0);
        ASSERT_EQ(clip.GetClipInfo(), 0);
        ImporterDPXPrefsRec rec;
        std::memcpy(&rec, clip.Settings(), sizeof rec);
        rec.units = 1;            // not conversion fields
        rec.maxCodeValue = 1023;
        const bool packed = form == TwelveBitForm::Packed;
        const uint32_t first = packed ? uint32_t(Layout::BGRA8U) : uint32_t(Layout::BGRA15U);
        for (const void* prefs : {static_cast<const void*>(nullptr), static_cast<const void*>(&rec)}) {
            EXPECT_EQ(Ask(clip, 0, prefs).layout, first);
            const Offer second = Ask(clip, 1, prefs);
            EXPECT_EQ(second.result, 0);
            EXPECT_EQ(second.layout, uint32_t(Layout::BGRA32F));
            EXPECT_EQ(Ask(clip, 2, prefs).result, 301);
            if (packed && prefs) continue;  // converting: the record's own table
            hostlib::FramePtr frame;
            ASSERT_EQ(clip.GetSourceFrame(uint32_t(Layout::BGRA32F), prefs, frame), 0);
            for (int y = 0; y < 64; ++y) {
                const char* row = frame->pixels + std::ptrdiff_t(63 - y) * frame->rowBytes;  // bottom-up
                for (int x = 0; x < 64; ++x) {
                    const fixture::Code& c = codes[std::size_t(y * 64 + x)];
                    float bgra[4];
                    std::memcpy(bgra, row + 16 * x, sizeof bgra);
                    ASSERT_EQ(bgra[2], float(c.r) / 4095.0f) << x << "," << y;
                    ASSERT_EQ(bgra[1], float(c.g) / 4095.0f) << x << "," << y;
                    ASSERT_EQ(bgra[0], float(c.b) / 4095.0f) << x << "," << y;
                    ASSERT_EQ(bgra[3], 1.0f) << x << "," << y;
                }
            }
        }
    }
}

// Float samples pass through as they are; a clip without alpha is opaque
// whatever else the record holds.
TEST(PixelFormatChoice, FloatSamplesUnderNeutralSettingsAreOpaqueWhateverTheRecordsTopCode) {
    TempDir dir;
    std::filesystem::copy_file(std::filesystem::path(IMPORTER_TEST_DATA_DIR) / "kinds" / "oiiotool-rgb-float.dpx",
                               dir / "f.dpx");
    hostlib::Clip clip(ThePlugin());
    ASSERT_EQ(clip.Open(dir / "f.dpx"), 0);
    ASSERT_EQ(clip.GetClipInfo(), 0);
    ImporterDPXPrefsRec rec;
    std::memcpy(&rec, clip.Settings(), sizeof rec);
    rec.maxCodeValue = 1023;  // not a conversion field
    hostlib::FramePtr frame;
    ASSERT_EQ(clip.GetSourceFrame(uint32_t(Layout::BGRA32F), &rec, frame), 0);
    for (int y = 0; y < frame->args.height; ++y)
        for (int x = 0; x < frame->args.width; ++x) {
            float a;
            std::memcpy(&a, frame->pixels + std::ptrdiff_t(y) * frame->rowBytes + 16 * x + 12, sizeof a);
            ASSERT_EQ(a, 1.0f) << x << "," << y;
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
