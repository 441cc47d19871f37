// Files other tools wrote (kept in tests/data/peers) decode to the picture
// they were made from.
#include "PluginTestSupport.h"
#include "TempDir.h"

#include "DpxFixture.h"
#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kW = 48, kH = 8;

// The source picture: 16-bit RGB, top row first.
std::vector<uint16_t> Source() {
    auto bytes = fixture::ReadFile(std::string(IMPORTER_TEST_DATA_DIR) + "/peers/source.rgb48le");
    std::vector<uint16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

TEST(PeerFiles, DecodeToTheirSourcePicture) {
    const auto source = Source();
    ASSERT_EQ(source.size(), static_cast<std::size_t>(kW * kH * 3));
    TempDir dir;  // the clips are copied, so their settings go there
    int checked = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(IMPORTER_TEST_DATA_DIR) + "/peers")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".dpx" && ext != ".cin") continue;
        const std::string name = e.path().filename().string();
        const std::string path = dir / name;
        std::filesystem::copy_file(e.path(), path);
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path), 0) << name;
        ASSERT_EQ(clip.GetClipInfo(), 0) << name;
        hostlib::FramePtr frame;
        ASSERT_EQ(clip.GetSourceFrame(static_cast<uint32_t>(hostlib::Layout::BGRA32F), frame), 0) << name;
        // Neutral settings: the float is code / largest code. DPX files are
        // compared with the picture on the 16-bit scale, 10-bit ones within
        // two of their codes (tools truncate or round). The tools write
        // Cineon as log-encoded densities, so those are compared with the
        // codes read straight from the file.
        const bool cineon = ext == ".cin";
        std::vector<uint16_t> want = source;
        if (cineon) {
            const auto bytes = fixture::ReadFile(path);
            fixture::PictureRecipe picture;
            picture.format = fixture::FileFormat::Cineon;
            picture.byteOrder = bytes[0] == 0x80 ? fixture::ByteOrder::BigEndian : fixture::ByteOrder::LittleEndian;
            picture.width = kW;
            picture.height = kH;
            picture.imageOffset = fixture::Peek32(bytes, 4, picture.byteOrder);
            const uint32_t pad = fixture::Peek32(bytes, 684, picture.byteOrder);
            picture.endOfLinePadding = pad == fixture::kUndefined ? 0 : pad;
            const auto codes = fixture::DecodeCodes(picture, bytes);
            for (std::size_t i = 0; i < codes.size(); ++i) {
                want[3 * i] = static_cast<uint16_t>(std::lround(codes[i].r * 65535.0 / 1023));
                want[3 * i + 1] = static_cast<uint16_t>(std::lround(codes[i].g * 65535.0 / 1023));
                want[3 * i + 2] = static_cast<uint16_t>(std::lround(codes[i].b * 65535.0 / 1023));
            }
        }
        const double tolerance = name.find("-16") != std::string::npos ? 1.5 : cineon ? 0.5 : 2.02 * 65535.0 / 1023;
        double worst = 0;
        for (int y = 0; y < kH; ++y) {
            const char* row = frame->pixels + static_cast<std::ptrdiff_t>(kH - 1 - y) * frame->rowBytes;
            for (int x = 0; x < kW; ++x) {
                float bgra[4];
                std::memcpy(bgra, row + 16 * x, 16);
                for (int c = 0; c < 3; ++c) {
                    const double got = bgra[2 - c] * 65535.0;
                    worst = std::max(worst, std::abs(got - want[static_cast<std::size_t>((y * kW + x) * 3 + c)]));
                }
            }
        }
        EXPECT_LE(worst, tolerance) << name;
        ++checked;
    }
    EXPECT_GE(checked, 17);
}

// The layouts a clip offers under its own settings, then under converting ones.
std::vector<uint32_t> Offers(hostlib::Clip& clip) {
    std::vector<uint32_t> out;
    ImporterDPXPrefsRec converting;
    std::memcpy(&converting, clip.Settings(), sizeof converting);
    converting.gamma = 1.0001f;
    for (const void* prefs : {static_cast<const void*>(clip.Settings()), static_cast<const void*>(&converting)})
        for (int32_t i = 0;; ++i) {
            uint32_t layout = 0;
            if (clip.ChoosePixelFormat(i, layout, prefs) != 0) break;
            if (std::find(out.begin(), out.end(), layout) == out.end()) out.push_back(layout);
        }
    return out;
}

// Every 10-bit DPX peer file, in every layout its clip offers, holds exactly
// the codes stored in the file at the places its packing gives (OpenImageIO
// reads the same codes from these files); RGB10 has them at R 22-31, G 12-21,
// B 2-11 whatever the file's method.
TEST(PeerFiles, TenBitDpxCodesInEveryOfferedLayout) {
    using hostlib::Layout;
    TempDir dir;
    int checked = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(IMPORTER_TEST_DATA_DIR) + "/peers")) {
        if (e.path().extension() != ".dpx") continue;
        const std::string name = e.path().filename().string();
        const auto bytes = fixture::ReadFile(e.path());
        fixture::PictureRecipe picture;
        picture.byteOrder = bytes[0] == 'S' ? fixture::ByteOrder::BigEndian : fixture::ByteOrder::LittleEndian;
        if (bytes.at(803) != 10) continue;
        const uint16_t packing = fixture::Peek16(bytes, 804, picture.byteOrder);
        picture.encoding = packing == 0   ? fixture::Encoding::Packed10
                           : packing == 2 ? fixture::Encoding::Filled10B
                                          : fixture::Encoding::Filled10;
        picture.width = kW;
        picture.height = kH;
        picture.imageOffset = fixture::Peek32(bytes, 4, picture.byteOrder);
        const uint32_t pad = fixture::Peek32(bytes, 812, picture.byteOrder);
        picture.endOfLinePadding = pad == fixture::kUndefined ? 0 : pad;
        const auto codes = fixture::DecodeCodes(picture, bytes);

        const std::string path = dir / name;
        std::filesystem::copy_file(e.path(), path);
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path), 0) << name;
        ASSERT_EQ(clip.GetClipInfo(), 0) << name;
        const bool packed = picture.encoding == fixture::Encoding::Packed10;
        const std::vector<uint32_t> want =
            packed ? std::vector{uint32_t(Layout::BGRA8U), uint32_t(Layout::BGRA32F)}
                   : std::vector{uint32_t(Layout::RGB10), uint32_t(Layout::BGRA8U), uint32_t(Layout::BGRA32F)};
        const std::vector<uint32_t> offers = Offers(clip);
        EXPECT_EQ(offers, want) << name;
        for (uint32_t layout : offers) {
            SCOPED_TRACE(testing::Message() << name << " layout " << std::hex << layout);
            // Neutral settings in every layout: the table ones give code / 1023.
            hostlib::FramePtr frame;
            ASSERT_EQ(clip.GetSourceFrame(layout, nullptr, frame), 0);
            for (int y = 0; y < kH; ++y) {
                const bool topDown = layout == uint32_t(Layout::RGB10);
                const char* row = frame->pixels + std::ptrdiff_t(topDown ? y : kH - 1 - y) * frame->rowBytes;
                for (int x = 0; x < kW; ++x) {
                    const fixture::Code& c = codes[std::size_t(y * kW + x)];
                    const double rgb[3] = {double(c.r), double(c.g), double(c.b)};
                    if (layout == uint32_t(Layout::RGB10)) {
                        uint32_t word;
                        std::memcpy(&word, row + 4 * x, 4);
                        ASSERT_EQ(word, fixture::EncodeFilled10(c)) << x << "," << y;
                    } else if (layout == uint32_t(Layout::BGRA32F)) {
                        float bgra[4];
                        std::memcpy(bgra, row + 16 * x, 16);
                        for (int k = 0; k < 3; ++k) ASSERT_NEAR(bgra[2 - k] * 1023.0, rgb[k], 1e-3) << x << "," << y;
                        ASSERT_EQ(bgra[3], 1.0f);
                    } else {
                        const auto* bgra = reinterpret_cast<const uint8_t*>(row + 4 * x);
                        for (int k = 0; k < 3; ++k) ASSERT_NEAR(bgra[2 - k], rgb[k] * 255.0 / 1023, 1.0) << x << "," << y;
                        ASSERT_EQ(bgra[3], 255);
                    }
                }
            }
        }
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

} // namespace
