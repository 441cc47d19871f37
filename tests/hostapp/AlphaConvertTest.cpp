// Clips with alpha through importhost: RGBA images whose alpha is the file's
// (as OpenImageIO reads it), a shot of one kind of image, raw frames with
// alpha, and info's stream, statistics and pixel with A.
#include "DpxFixture.h"
#include "ImageReadBack.h"
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include <Imath/half.h>
#include <cmath>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

const std::string kAlphaDir = std::string(IMPORTER_TEST_DATA_DIR) + "/alpha/";

std::vector<double> AlphaOf(const std::string& file) {
    std::ifstream in(kAlphaDir + file + ".alpha");
    std::vector<double> v;
    for (double a; in >> a;) v.push_back(a);
    return v;
}

nlohmann::json Info(const std::string& args) {
    const SplitResult r = RunSeparately("info --json " + args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
    return nlohmann::json::parse(r.out).at(0);
}

// Files ffmpeg, GraphicsMagick and oiiotool wrote: the images' alpha is the
// file's, at the file's depth (a 12- or 16-bit alpha within one code: the
// host's 15-bit layout and OpenImageIO's 12-bit scale each round).
TEST(AlphaConvert, PeerRgbaFilesKeepTheirAlpha) {
    TempDir dir;
    for (const char* file : {"ffmpeg-rgba.dpx", "ffmpeg-abgr.dpx", "ffmpeg-rgba64be.dpx", "graphicsmagick-rgba-10.dpx",
                             "graphicsmagick-rgba-12-le.dpx", "oiiotool-rgba-float.dpx"}) {
        const std::string in = kAlphaDir + file;
        const std::vector<double> alpha = AlphaOf(file);
        const auto info = Info(Quote(in));
        ASSERT_EQ(info.at("alpha"), true) << file;
        const int bits = info.at("bitDepth");
        ASSERT_EQ(alpha.size(), static_cast<std::size_t>(info.at("width").get<int>() * info.at("height").get<int>()));
        const double top = bits == 32 ? 65535.0 : std::ldexp(1.0, bits) - 1;
        const double codes = bits == 12 || bits == 16 ? 1.0 : 0.0;  // codes apart at the file's depth

        for (const char* options : {"", "--depth 8"}) {
            const RunResult r =
                RunImporthost(fmt::format("convert {} {} {}", options, Quote(in), Quote(dir / "a.png")));
            ASSERT_EQ(r.status, 0) << file << " " << options << "\n" << r.out;
            const PngRead png = ReadPng(dir / "a.png");
            ASSERT_EQ(png.channels, 4) << file;
            const double pngTop = png.bitDepth == 8 ? 255.0 : 65535.0;
            for (std::size_t i = 0; i < alpha.size(); ++i) {
                const double got = png.samples[4 * i + 3] / pngTop;
                if (png.bitDepth == 8)
                    ASSERT_LE(std::abs(png.samples[4 * i + 3] - std::lround(std::clamp(alpha[i], 0.0, 1.0) * 255)),
                              codes)
                        << file << " " << i;
                else
                    ASSERT_LE(std::abs(std::round(got * top) - std::round(alpha[i] * top)), codes) << file << " " << i;
            }
        }
        for (const char* options : {"", "--half"}) {
            const std::string exrRun = fmt::format("convert {} {} {}", options, Quote(in), Quote(dir / "a.exr"));
            ASSERT_EQ(RunImporthost(exrRun).status, 0);
            const ExrRead exr = ReadExr(dir / "a.exr");
            ASSERT_EQ(exr.alpha.size(), alpha.size()) << file;
            const bool half = std::string(options) == "--half";
            for (std::size_t i = 0; i < alpha.size(); ++i) {
                if (bits == 32) {  // float alpha as the file holds it
                    const auto want = static_cast<float>(alpha[i]);
                    ASSERT_EQ(exr.alpha[i], half ? static_cast<float>(Imath::half(want)) : want) << file << " " << i;
                } else if (half) {  // a half holds 11 bits
                    ASSERT_NEAR(exr.alpha[i], alpha[i], (codes + 1.0) / top + 5e-4) << file << " " << i;
                } else {
                    ASSERT_LE(std::abs(std::round(exr.alpha[i] * top) - std::round(alpha[i] * top)), codes)
                        << file << " " << i;
                }
            }
        }
    }
}

constexpr uint32_t kWidth = 6, kHeight = 2;

// A 16-bit RGB frame; with alpha, an alpha element of 16-bit codes after it.
std::vector<uint8_t> Frame(bool alpha, std::vector<uint16_t>* codes = nullptr) {
    fixture::PictureRecipe s;
    s.encoding = fixture::Encoding::Sixteen;
    s.width = kWidth;
    s.height = kHeight;
    std::vector<uint8_t> file = s.Build();
    if (!alpha) return file;
    const auto order = fixture::ByteOrder::BigEndian;
    constexpr std::size_t kSecond = 780 + 72;
    fixture::Poke16(file, 770, 2, order);
    fixture::Poke8(file, kSecond + 20, 4);   // alpha
    fixture::Poke8(file, kSecond + 23, 16);  // bit size
    fixture::Poke32(file, kSecond + 28, static_cast<uint32_t>(file.size()), order);
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
        const auto a = static_cast<uint16_t>(i == 0 ? 0 : i * 5957);
        if (codes) codes->push_back(a);
        file.push_back(static_cast<uint8_t>(a >> 8));
        file.push_back(static_cast<uint8_t>(a & 0xFF));
    }
    return file;
}

std::vector<uint16_t> AlphaSamples(const PngRead& png) {
    std::vector<uint16_t> a;
    for (std::size_t i = 3; i < png.samples.size(); i += 4) a.push_back(png.samples[i]);
    return a;
}

// One kind of image for a shot: RGBA when any frame on disk has alpha, the
// frames without it opaque (whatever the settings make of white), also when
// --frames leaves the frame with alpha out.
TEST(AlphaConvert, ShotIsRgbaWhenAnyFrameHasAlpha) {
    TempDir dir;
    std::vector<uint16_t> codes;
    fixture::WriteFile(dir / "shot.0001.dpx", Frame(false));
    fixture::WriteFile(dir / "shot.0002.dpx", Frame(true, &codes));
    fixture::WriteFile(dir / "shot.0003.dpx", Frame(false));
    const std::string shot = Quote(dir / "shot.####.dpx");
    const std::vector<uint16_t> opaque(kWidth * kHeight, 65535);

    for (const char* options : {"", "--preset video", "--frames 3"}) {
        const RunResult r = RunImporthost(fmt::format("convert {} {} {}", options, shot, Quote(dir / "o.####.png")));
        ASSERT_EQ(r.status, 0) << options << "\n" << r.out;
        for (int n = 1; n <= 3; ++n) {
            const std::string image = dir / fmt::format("o.{:04d}.png", n);
            if (!fs::exists(image)) continue;
            const PngRead png = ReadPng(image);
            ASSERT_EQ(png.channels, 4) << options << " frame " << n;
            if (n != 2) {
                EXPECT_EQ(AlphaSamples(png), opaque) << options << " frame " << n;
                continue;
            }
            const auto got = AlphaSamples(png);
            ASSERT_EQ(got.size(), codes.size());
            for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_NEAR(got[i], codes[i], 1.0) << options << " " << i;
        }
        for (int n = 1; n <= 3; ++n) fs::remove(dir / fmt::format("o.{:04d}.png", n));
    }
    // A farm job settles it once for every task.
    const SplitResult farm = RunSeparately("farm submit " + shot + " " + Quote(dir / "f.####.png") + " --dry-run");
    ASSERT_EQ(farm.status, 0) << farm.err;
    EXPECT_THAT(farm.out, HasSubstr("--quiet --alpha on"));

    // A shot without alpha stays RGB; --alpha says otherwise either way.
    fixture::WriteFile(dir / "rgb.0001.dpx", Frame(false));
    const std::string rgb = Quote(dir / "rgb.####.dpx");
    ASSERT_EQ(RunImporthost("convert " + rgb + " " + Quote(dir / "r.####.png")).status, 0);
    EXPECT_EQ(ReadPng(dir / "r.0001.png").channels, 3);
    ASSERT_EQ(RunImporthost("convert --alpha on " + rgb + " " + Quote(dir / "s.####.png")).status, 0);
    EXPECT_EQ(AlphaSamples(ReadPng(dir / "s.0001.png")), opaque);
    ASSERT_EQ(RunImporthost("convert --alpha off " + shot + " " + Quote(dir / "t.####.png")).status, 0);
    EXPECT_EQ(ReadPng(dir / "t.0002.png").channels, 3);
}

TEST(AlphaConvert, RawFramesAndInfoWithAlpha) {
    TempDir dir;
    std::vector<uint16_t> codes;
    fixture::WriteFile(dir / "shot.0001.dpx", Frame(false));
    fixture::WriteFile(dir / "shot.0002.dpx", Frame(true, &codes));
    const std::string shot = Quote(dir / "shot.####.dpx");
    const std::size_t pixels = kWidth * kHeight;
    struct Case {
        const char* options;
        const char* pixFmt;
        std::size_t bytesPerPixel;
    } const cases[] = {{"", "rgba64le", 8}, {"--depth 8", "rgba", 4}, {"--float", "gbrapf32le", 16}};
    for (const Case& c : cases) {
        const SplitResult r = RunSeparately(fmt::format("convert {} {} -", c.options, shot));
        ASSERT_EQ(r.status, 0) << c.options << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(fmt::format("-pix_fmt {} -s 6x2", c.pixFmt)));
        ASSERT_EQ(r.out.size(), 2 * pixels * c.bytesPerPixel) << c.options;
    }
    const SplitResult raw = RunSeparately("convert " + shot + " -");
    auto a16 = [&](std::size_t frame, std::size_t i) {
        const std::size_t at = (frame * pixels + i) * 8 + 6;
        return static_cast<uint16_t>(static_cast<uint8_t>(raw.out[at]) | static_cast<uint8_t>(raw.out[at + 1]) << 8);
    };
    for (std::size_t i = 0; i < pixels; ++i) {
        EXPECT_EQ(a16(0, i), 65535) << i;
        EXPECT_NEAR(a16(1, i), codes[i], 1.0) << i;
    }

    // info: the shot's stream, the frame that differs, and the frame's own alpha.
    const SplitResult whole = RunSeparately("info --json " + shot);
    EXPECT_EQ(whole.status, 1) << "a frame differs from the first";
    const auto shotJson = nlohmann::json::parse(whole.out).at(0);
    EXPECT_EQ(shotJson.at("ffmpegInput").at("pixFmt"), "rgba64le");
    EXPECT_EQ(shotJson.at("differs").at(0).at("what"), "RGB with alpha (first frame RGB)");
    EXPECT_EQ(Info(Quote(dir / "shot.0001.dpx")).at("ffmpegInput").at("pixFmt"), "rgb48le");
    const auto frame = Info("--stats --pixel 1,0 " + Quote(dir / "shot.0002.dpx"));
    EXPECT_EQ(frame.at("ffmpegInput").at("pixFmt"), "rgba64le");
    EXPECT_EQ(frame.at("stats").at("A").at("min"), 0.0);
    EXPECT_EQ(frame.at("pixel").at("file").at("A"), codes[1]);
    const SplitResult human = RunSeparately("info --pixel 1,0 " + Quote(dir / "shot.0002.dpx"));
    EXPECT_THAT(human.out, HasSubstr(fmt::format("  A {} (16-bit)", codes[1])));
    EXPECT_THAT(human.out, HasSubstr("alpha           from element 2"));
    EXPECT_THAT(human.out, HasSubstr("--depth 8: rgba, --float: gbrapf32le"));
}

} // namespace
