// Files other tools wrote (kept in tests/data/peers) decode to the picture
// they were made from.
#include "PluginTestSupport.h"
#include "TempDir.h"

#include "DpxFixture.h"
#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"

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
            fixture::ImageSpec picture;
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
    EXPECT_GE(checked, 13);
}

} // namespace
