// Files of every kind other tools write (tests/data/kinds: depths 8 to 16
// and float, RGB, RGBA, luma, YCbCr, every packing, both byte orders, odd and
// even widths) decode through the entry point to what other readers get.
#include "PluginTestSupport.h"
#include "TempDir.h"

#include "DpxFixture.h"
#include "KindFiles.h"

#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/OfferedLayouts.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The picture the files were made from (make-kind-files.sh), as fractions.
std::array<double, 3> SourceRGB(int x, int y, int w, int h) {
    return {double((x * 65535) / (w - 1)) / 65535, double((y * 65535) / (h - 1)) / 65535,
            double(((x + y) * 65535) / (w + h - 2)) / 65535};
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::array<float, 4>> rgba;  // first file row first
};

Decoded DecodeFloat(hostlib::Clip& clip, int32_t w, int32_t h) {
    hostlib::FramePtr frame;
    EXPECT_EQ(clip.GetSourceFrame(static_cast<uint32_t>(hostlib::Layout::BGRA32F), frame), 0);
    Decoded d{w, h, {}};
    if (!frame) return d;
    for (int y = 0; y < h; ++y) {
        const char* row = frame->pixels + static_cast<std::ptrdiff_t>(h - 1 - y) * frame->rowBytes;
        for (int x = 0; x < w; ++x) {
            float bgra[4];
            std::memcpy(bgra, row + 16 * x, 16);
            d.rgba.push_back({bgra[2], bgra[1], bgra[0], bgra[3]});
        }
    }
    return d;
}

TEST(KindFiles, DecodeAsOtherReadersDo) {
    TempDir dir;
    int checked = 0;
    for (const fs::path& file : fixture::KindFiles()) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const fs::path path = dir / name;
        fs::copy_file(file, path);
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path.string()), 0);
        ASSERT_EQ(clip.GetClipInfo(), 0);
        int32_t w = 0, h = 0;
        ASSERT_EQ(clip.GetFrameSize(w, h), 0);
        const Decoded got = DecodeFloat(clip, w, h);
        ASSERT_EQ(got.rgba.size(), std::size_t(w) * h);

        if (name.find("YCbCr") != std::string::npos) {
            // Held to the picture it was made from.
            double sum = 0;
            int within = 0, count = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const auto want = SourceRGB(x, y, w, h);
                    for (int c = 0; c < 3; ++c) {
                        const double e = std::abs(got.rgba[std::size_t(y * w + x)][c] - want[c]);
                        sum += e;
                        within += e <= 0.04;
                        ++count;
                    }
                }
            EXPECT_LE(sum / count, 0.01);
            EXPECT_GE(double(within) / count, 0.99);
            ++checked;
            continue;
        }

        const fixture::KindReference ref = fixture::ReadKindReference(file);
        ASSERT_EQ(ref.pixels.size(), got.rgba.size());
        const bool alpha = ref.channels == 2 || ref.channels == 4;
        const auto bytes = fixture::ReadFile(file);
        const int bits = bytes.at(file.extension() == ".cin" ? 198 : 803);
        const bool isFloat = bits == 32;
        // Alpha is equal when it is the same code of the file's depth.
        const double alphaStep = isFloat ? 2e-7 : 0.5 / double((1u << bits) - 1);
        double worst = 0, worstAlpha = 0;
        for (std::size_t i = 0; i < ref.pixels.size(); ++i) {
            const auto& want = ref.pixels[i];
            const auto& px = got.rgba[i];
            for (int c = 0; c < 3; ++c) {
                const double v = ref.channels <= 2 ? want[0] : want[std::size_t(c)];
                const double e = std::abs(px[c] - v) / (isFloat ? std::max(1.0, std::abs(v)) : 1.0);
                worst = std::max(worst, e);
            }
            const double a = alpha ? want.back() : 1.0;
            worstAlpha = std::max(worstAlpha, std::abs(px[3] - a));
        }
        // RGB within one 16-bit step of what OpenImageIO reads, within one
        // step of the file's depth of what ffmpeg reads (it widens codes to
        // 16 bits by a shift); float values as they are. Alpha equal.
        const bool byShift = name.rfind("oiiotool-", 0) != 0 && file.extension() == ".dpx";
        const double step = isFloat ? 1e-3 / 65535 : byShift ? 1.0 / double((1u << bits) - 1) : 1.0 / 65535;
        EXPECT_LE(worst, step * (1 + 1e-3));
        EXPECT_LE(worstAlpha, alphaStep);
        ++checked;
    }
    EXPECT_GE(checked, 60);
}

} // namespace

namespace {

// What a clip of each depth and kind offers and stores: pass-through layouts
// that hold its samples as they are, a record whose range is its top code,
// and frames in every offered layout that agree with the float one.
TEST(KindFiles, LayoutsRecordsAndFramesByDepth) {
    using hostlib::Layout;
    struct Case {
        const char* file;
        uint32_t maxCode;
        std::vector<Layout> offers;  // under the clip's own (neutral) record
    } const cases[] = {
        {"ffmpeg-gray.dpx", 255, {Layout::BGRA8U}},
        {"gm-luma-10-MSB.dpx", 1023, {Layout::RGB10}},
        {"gm-rgba-10-LSB.dpx", 1023, {Layout::RGB10, Layout::BGRA32F}},
        {"gm-rgba-12-MSB.dpx", 4095, {Layout::BGRA15U, Layout::BGRA32F}},  // float keeps every 12-bit code
        {"oiiotool-rgba-uint12-packed.dpx", 4095, {Layout::BGRA8U, Layout::BGRA32F}},
        {"ffmpeg-rgba64le.dpx", 65535, {Layout::BGRA15U, Layout::BGRA32F}},  // float keeps every 16-bit code
        {"oiiotool-rgba-float.dpx", 65535, {Layout::BGRA32F}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir / c.file;
        fs::copy_file(fs::path(IMPORTER_TEST_DATA_DIR) / "kinds" / c.file, path);
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path.string()), 0);
        ASSERT_EQ(clip.GetClipInfo(), 0);
        ImporterDPXPrefsRec rec;
        std::memcpy(&rec, clip.Settings(), sizeof rec);
        EXPECT_EQ(rec.maxCodeValue, c.maxCode);
        EXPECT_EQ(rec.inputWhitePoint, c.maxCode & 0xFFFF);

        std::vector<uint32_t> want;
        for (Layout l : c.offers) want.push_back(uint32_t(l));
        EXPECT_EQ(hostlib::OfferedLayouts(clip, clip.Settings()), want);

        int32_t w = 0, h = 0;
        ASSERT_EQ(clip.GetFrameSize(w, h), 0);
        const Decoded ref = DecodeFloat(clip, w, h);
        for (uint32_t layout : {uint32_t(Layout::BGRA8U), uint32_t(Layout::BGRA15U), uint32_t(Layout::RGB10)}) {
            hostlib::FramePtr frame;
            const int32_t r = clip.GetSourceFrame(layout, frame);
            const bool offered = std::find(want.begin(), want.end(), layout) != want.end();
            if (layout != uint32_t(Layout::BGRA8U) && !offered) continue;  // a pass-through layout it cannot fill
            ASSERT_EQ(r, 0) << std::hex << layout;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const auto& v = ref.rgba[std::size_t(y * w + x)];
                    const bool topDown = layout == uint32_t(Layout::RGB10);
                    const char* row = frame->pixels + std::ptrdiff_t(topDown ? y : h - 1 - y) * frame->rowBytes;
                    const auto clamp = [](float f) { return std::clamp(double(f), 0.0, 1.0); };
                    if (layout == uint32_t(Layout::BGRA8U)) {
                        const auto* p = reinterpret_cast<const uint8_t*>(row + 4 * x);
                        for (int k = 0; k < 4; ++k) ASSERT_NEAR(p[k == 3 ? 3 : 2 - k], clamp(v[k]) * 255, 0.5 + 1e-3);
                    } else if (layout == uint32_t(Layout::BGRA15U)) {
                        uint16_t p[4];
                        std::memcpy(p, row + 8 * x, 8);
                        for (int k = 0; k < 4; ++k) ASSERT_NEAR(p[k == 3 ? 3 : 2 - k], v[k] * 32768, 1.0);
                    } else {
                        uint32_t word;
                        std::memcpy(&word, row + 4 * x, 4);
                        for (int k = 0; k < 3; ++k)
                            ASSERT_EQ((word >> (22 - 10 * k)) & 0x3FF, uint32_t(std::lround(v[k] * 1023)));
                        ASSERT_EQ(word & 3, 0u);
                    }
                }
        }
    }
}

// A stored record whose input points exceed the clip's top code is refused.
TEST(KindFiles, StoredRecordBeyondTheTopCodeIsRefused) {
    TempDir dir;
    const fs::path path = dir / "twelve.dpx";
    fs::copy_file(fs::path(IMPORTER_TEST_DATA_DIR) / "kinds" / "gm-rgb-12-MSB.dpx", path);
    for (uint16_t white : {uint16_t(4095), uint16_t(4096)}) {
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path.string()), 0);
        ImporterDPXPrefsRec rec = MakeDefaultPrefs(12);
        rec.inputWhitePoint = white;
        std::vector<uint8_t> bytes(sizeof rec);
        std::memcpy(bytes.data(), &rec, sizeof rec);
        clip.SetSettings(bytes);
        EXPECT_EQ(clip.GetClipInfo(), white == 4095 ? 0 : 37) << white;
    }
}

} // namespace

namespace {

// An alpha element right after the RGB one is the picture's A, read from its
// own data offset; one whose rows the file lacks is not used.
TEST(KindFiles, AlphaElementAfterTheRgbOne) {
    fixture::PictureRecipe picture;
    picture.encoding = fixture::Encoding::Sixteen;
    picture.width = 16;
    picture.height = 3;
    auto bytes = picture.Build();
    const auto order = picture.byteOrder;
    const uint32_t alphaOffset = static_cast<uint32_t>(bytes.size());
    for (uint32_t i = 0; i < picture.width * picture.height; ++i) {
        const uint16_t a = static_cast<uint16_t>(i * 1000);
        bytes.push_back(uint8_t(a >> 8));  // big-endian, as the file
        bytes.push_back(uint8_t(a));
    }
    fixture::Poke16(bytes, 770, 2, order);         // two elements
    fixture::Poke8(bytes, 852 + 20, 4);            // element 2: alpha
    fixture::Poke8(bytes, 852 + 23, 16);           //   16-bit
    fixture::Poke32(bytes, 852 + 28, alphaOffset, order);
    fixture::Poke32(bytes, 852 + 32, 0, order);    //   no padding
    TempDir dir;
    struct Case {
        const char* name;
        uint16_t elements;
        std::size_t cut;  // bytes cut off the end
        int32_t frame;
        bool alpha;
    } const cases[] = {
        {"two elements", 2, 0, 0, true},
        {"one element", 1, 0, 0, false},
        {"alpha rows missing", 2, 10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = bytes;
        fixture::Poke16(file, 770, c.elements, order);
        file.resize(file.size() - c.cut);
        const fs::path path = dir / (std::string(c.name) + ".dpx");
        fixture::WriteFile(path, file);
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path.string()), 0);
        ASSERT_EQ(clip.GetClipInfo(), 0);
        hostlib::FramePtr frame;
        ASSERT_EQ(clip.GetSourceFrame(static_cast<uint32_t>(hostlib::Layout::BGRA32F), frame), c.frame);
        if (c.frame != 0) continue;
        const auto codes = picture.ResolvedCodes();
        for (uint32_t y = 0; y < picture.height; ++y)
            for (uint32_t x = 0; x < picture.width; ++x) {
                float bgra[4];
                std::memcpy(bgra, frame->pixels + std::ptrdiff_t(picture.height - 1 - y) * frame->rowBytes + 16 * x, 16);
                const uint32_t i = y * picture.width + x;
                ASSERT_EQ(bgra[2], codes[i].r / 65535.0f);
                ASSERT_EQ(bgra[3], c.alpha ? float(uint16_t(i * 1000)) / 65535.0f : 1.0f) << i;
            }
    }
}

} // namespace
