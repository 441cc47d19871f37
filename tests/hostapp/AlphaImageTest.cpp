// Images and raw frames with alpha: the frame's A written as the image's
// alpha at every depth, opaque from a layout without one or for a frame
// made opaque, and the layout a host asks for when it wants alpha.
#include "ImageReadBack.h"
#include "TempDir.h"
#include "TestFrames.h"
#include "hostlib/FrameAlpha.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ImageWriter.h"
#include "orvendian/ByteOrder.h"

#include <Imath/half.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using hostlib::Layout;

using testframes::MakeFrame;
using testframes::Pixel;

uint16_t Round(double v) { return static_cast<uint16_t>(std::floor(v + 0.5)); }

// A frame of four pixels in one row whose A runs over the layout's range
// (B G R A, the layout's own scale), and the A each image must hold, on the
// 0..1 scale.
struct AlphaFrame {
    hostlib::FramePtr frame;
    std::vector<double> alpha;
};

AlphaFrame Frame(Layout layout) {
    AlphaFrame a{MakeFrame(layout, 4, 1), {}};
    const hostlib::Frame& f = *a.frame;
    for (int x = 0; x < 4; ++x) {
        switch (layout) {
        case Layout::BGRA8U: {
            const uint8_t v[4] = {1, 2, 3, static_cast<uint8_t>(x * 85)};
            std::memcpy(Pixel(f, x, 0), v, sizeof v);
            a.alpha.push_back(x * 85 / 255.0);
            break;
        }
        case Layout::BGRA15U: {
            const uint16_t v[4] = {1, 2, 3, static_cast<uint16_t>(x * 10922)};
            std::memcpy(Pixel(f, x, 0), v, sizeof v);
            a.alpha.push_back(std::min(1.0, x * 10922 / 32768.0));
            break;
        }
        case Layout::BGRA32F: {
            const float v[4] = {0.1f, 0.2f, 0.3f, x / 3.0f};
            std::memcpy(Pixel(f, x, 0), v, sizeof v);
            a.alpha.push_back(static_cast<double>(x / 3.0f));
            break;
        }
        case Layout::RGB10: {
            const uint32_t word = 512u << 22 | 256u << 12 | 128u << 2;
            std::memcpy(Pixel(f, x, 0), &word, sizeof word);
            a.alpha.push_back(1.0);  // no A channel: opaque
            break;
        }
        }
    }
    return a;
}

TEST(AlphaImage, RgbaImagesCarryTheFramesAlphaAtEveryDepth) {
    TempDir dir;
    for (Layout layout : {Layout::BGRA8U, Layout::BGRA15U, Layout::BGRA32F, Layout::RGB10}) {
        const AlphaFrame a = Frame(layout);
        const std::string name(hostlib::LayoutName(static_cast<uint32_t>(layout)));
        hostlib::ImageOptions o;
        o.alpha = true;
        std::string error;
        for (int depth : {8, 16}) {
            o.pngDepth = depth;
            ASSERT_TRUE(hostlib::WriteImage(dir / "a.png", *a.frame, o, error)) << error;
            const PngRead png = ReadPng(dir / "a.png");
            ASSERT_EQ(png.channels, 4) << name;
            ASSERT_EQ(png.bitDepth, depth);
            const double top = depth == 8 ? 255.0 : 65535.0;
            for (int x = 0; x < 4; ++x) EXPECT_EQ(png.samples[4 * x + 3], Round(a.alpha[x] * top)) << name << " " << x;
        }
        for (bool half : {false, true}) {
            o.half = half;
            ASSERT_TRUE(hostlib::WriteImage(dir / "a.exr", *a.frame, o, error)) << error;
            const ExrRead exr = ReadExr(dir / "a.exr");
            ASSERT_EQ(exr.channels.size(), 4u) << name;
            EXPECT_EQ(exr.channels[0].first, "A");
            EXPECT_EQ(exr.channels[0].second, half ? Imf::HALF : Imf::FLOAT);
            for (int x = 0; x < 4; ++x) {
                const auto want = static_cast<float>(a.alpha[x]);
                EXPECT_EQ(exr.alpha[x], half ? static_cast<float>(Imath::half(want)) : want) << name << " " << x;
            }
        }
        o.half = false;
        // Without alpha asked for, the images stay RGB.
        ASSERT_TRUE(hostlib::WriteImage(dir / "b.png", *a.frame, {}, error)) << error;
        EXPECT_EQ(ReadPng(dir / "b.png").channels, 3);
    }
}

TEST(AlphaImage, RawFramesWithAlpha) {
    using hostlib::RawPixels;
    struct Case {
        RawPixels pixels;
        const char* name;
        std::size_t bytesPerPixel;
    } const cases[] = {
        {RawPixels::RGBA64LE, "rgba64le", 8},
        {RawPixels::RGBA, "rgba", 4},
        {RawPixels::GBRAPF32LE, "gbrapf32le", 16},
    };
    EXPECT_EQ(hostlib::RawPixelsFor(16, false, true), RawPixels::RGBA64LE);
    EXPECT_EQ(hostlib::RawPixelsFor(8, false, true), RawPixels::RGBA);
    EXPECT_EQ(hostlib::RawPixelsFor(16, true, true), RawPixels::GBRAPF32LE);
    EXPECT_EQ(hostlib::RawPixelsFor(8, false, false), RawPixels::RGB24);
    const AlphaFrame a = Frame(Layout::BGRA15U);
    for (const Case& c : cases) {
        EXPECT_STREQ(hostlib::RawPixelsName(c.pixels), c.name);
        ASSERT_EQ(hostlib::RawFrameBytes(c.pixels, 4, 1), 4 * c.bytesPerPixel);
        std::vector<uint8_t> out(hostlib::RawFrameBytes(c.pixels, 4, 1));
        ASSERT_TRUE(hostlib::EncodeRawFrame(*a.frame, c.pixels, out.data()));
        for (int x = 0; x < 4; ++x) {
            const double want = a.alpha[x];
            switch (c.pixels) {
            case RawPixels::RGBA64LE:
                EXPECT_EQ(orvendian::LoadLittle16(out.data() + 8 * x + 6), Round(want * 65535)) << x;
                EXPECT_EQ(orvendian::LoadLittle16(out.data() + 8 * x), Round(3 * 65535.0 / 32768)) << "R first";
                break;
            case RawPixels::RGBA: EXPECT_EQ(out[4 * x + 3], Round(want * 255)) << x; break;
            default:  // the A plane after G, B and R
                EXPECT_FLOAT_EQ(std::bit_cast<float>(orvendian::LoadLittle32(out.data() + 48 + 4 * x)),
                                static_cast<float>(want))
                    << x;
                EXPECT_FLOAT_EQ(std::bit_cast<float>(orvendian::LoadLittle32(out.data() + 32 + 4 * x)),
                                3.0f / 32768.0f)
                    << "R plane third";
            }
        }
    }
}

TEST(AlphaImage, OpaqueFramesAndTheLayoutAskedFor) {
    for (Layout layout : {Layout::BGRA8U, Layout::BGRA15U, Layout::BGRA32F}) {
        const AlphaFrame a = Frame(layout);
        hostlib::MakeOpaque(*a.frame);
        std::vector<uint8_t> out(hostlib::RawFrameBytes(hostlib::RawPixels::RGBA64LE, 4, 1));
        ASSERT_TRUE(hostlib::EncodeRawFrame(*a.frame, hostlib::RawPixels::RGBA64LE, out.data()));
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(orvendian::LoadLittle16(out.data() + 8 * x + 6), 65535) << x;
            EXPECT_NE(orvendian::LoadLittle16(out.data() + 8 * x), 65535) << "colour untouched";
        }
    }
    constexpr auto B8 = static_cast<uint32_t>(Layout::BGRA8U), F32 = static_cast<uint32_t>(Layout::BGRA32F),
                   U15 = static_cast<uint32_t>(Layout::BGRA15U), R10 = static_cast<uint32_t>(Layout::RGB10);
    struct Case {
        std::vector<uint32_t> offered;
        int bits;
        bool alpha;
        std::optional<uint32_t> chosen;
    } const cases[] = {
        {{R10, B8, F32}, 16, true, F32},   // rgb10 has no A: passed over when alpha is wanted
        {{R10, B8, F32}, 8, true, B8},
        {{R10, B8, F32}, 8, false, R10},   // as before without alpha
        {{R10}, 16, true, R10},            // all there is
        {{U15, B8}, 16, true, U15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostlib::ChooseLayout(c.offered, c.bits, c.alpha), c.chosen)
            << hostlib::LayoutNames(c.offered) << " " << c.bits << (c.alpha ? " with alpha" : "");
}

} // namespace
