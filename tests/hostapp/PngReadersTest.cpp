// The PNGs the writer makes, read by the programs a user opens them with:
// ffmpeg and oiiotool give back libpng's samples, Chromium decodes them.
// Each part is skipped where its program is not installed.
#include "ImageReadBack.h"
#include "TempDir.h"
#include "TestFrames.h"
#include "hostlib/ImageWriter.h"

#include "DpxFixture.h"

#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

namespace {

using hostlib::Layout;

bool Have(const char* program) { return std::system(fmt::format("command -v {} >/dev/null 2>&1", program).c_str()) == 0; }

int Shell(const std::string& command) {
    const int st = std::system(command.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Samples as PNG stores them: big-endian 16-bit or bytes.
std::vector<uint8_t> PngBytes(const PngRead& png) {
    std::vector<uint8_t> bytes;
    for (uint16_t v : png.samples) {
        if (png.bitDepth == 16) bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

struct Written {
    std::string path;
    int depth;
    bool alpha;
};

// Noise in rgb10 over more than one IDAT chunk, as 16-bit RGB and 8-bit RGBA
// with a pixel aspect.
std::vector<Written> WriteNoise(const TempDir& dir) {
    auto f = testframes::MakeFrame(Layout::RGB10, 701, 389);
    std::mt19937 rng(3);
    for (int y = 0; y < f->args.height; ++y)
        for (int x = 0; x < f->args.width; ++x) {
            const uint32_t word = static_cast<uint32_t>(rng());
            std::memcpy(testframes::Pixel(*f, x, y), &word, sizeof word);
        }
    std::vector<Written> out;
    for (const auto& [depth, alpha] : {std::pair{16, false}, std::pair{8, true}}) {
        hostlib::ImageOptions o;
        o.pngDepth = depth;
        o.alpha = alpha;
        o.pixelAspect = std::make_pair(2u, 1u);
        const std::string path = dir / fmt::format("n{}.png", depth);
        std::string error;
        EXPECT_TRUE(hostlib::WriteImage(path, *f, o, error)) << error;
        out.push_back({path, depth, alpha});
    }
    return out;
}

TEST(PngReaders, FfmpegGivesBackLibpngsSamples) {
    if (!Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    for (const Written& w : WriteNoise(dir)) {
        const PngRead png = ReadPng(w.path);
        ASSERT_TRUE(png.ok);
        const std::string raw = w.path + ".raw";
        const char* format = w.depth == 16 ? "rgb48be" : "rgba";
        ASSERT_EQ(Shell(fmt::format("ffmpeg -loglevel error -y -i {} -f rawvideo -pix_fmt {} {}", Quote(w.path), format,
                                    Quote(raw))),
                  0);
        EXPECT_EQ(fixture::ReadFile(raw), PngBytes(png)) << w.path;
    }
}

TEST(PngReaders, OiiotoolGivesBackLibpngsSamplesAndAspect) {
    if (!Have("oiiotool")) GTEST_SKIP() << "oiiotool (openimageio-tools) is not installed";
    TempDir dir;
    for (const Written& w : WriteNoise(dir)) {
        const PngRead png = ReadPng(w.path);
        ASSERT_TRUE(png.ok);
        // Its own writer (libpng) puts down what its reader took in.
        const std::string again = w.path + ".again.png";
        ASSERT_EQ(Shell(fmt::format("oiiotool {} -o {} >/dev/null 2>&1", Quote(w.path), Quote(again))), 0);
        const PngRead back = ReadPng(again);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.bitDepth, w.depth);
        EXPECT_EQ(back.channels, w.alpha ? 4 : 3);
        EXPECT_EQ(back.samples, png.samples) << w.path;
        ASSERT_TRUE(back.phys);
        EXPECT_EQ(back.phys->first * 2, back.phys->second) << "a pixel twice as wide as high";
    }
}

// Drawn on a canvas, each image gives its size and its bottom-right pixel:
// a decode that stopped short leaves that pixel transparent.
TEST(PngReaders, ChromiumDecodesThemToTheLastPixel) {
    if (!Have("chromium")) GTEST_SKIP() << "chromium is not installed";
    TempDir dir;
    const auto written = WriteNoise(dir);
    std::string page = R"(<html><body><script>
function check(img, key) {
  const c = document.createElement('canvas');
  c.width = img.naturalWidth; c.height = img.naturalHeight;
  const x = c.getContext('2d');
  x.drawImage(img, 0, 0);
  const p = x.getImageData(c.width - 1, c.height - 1, 1, 1).data;
  document.body.setAttribute('data-' + key, c.width + 'x' + c.height + ' ' + Array.from(p).join(' '));
}
</script>)";
    for (std::size_t i = 0; i < written.size(); ++i)
        page += fmt::format(R"x(<img src="file://{0}" onload="check(this, 'i{1}')" onerror="document.body.setAttribute('data-i{1}', 'error')">)x",
                            written[i].path, i);
    page += "</body></html>\n";
    fixture::WriteFile(dir / "page.html", std::vector<uint8_t>(page.begin(), page.end()));
    const std::string dom = dir / "dom.txt";
    ASSERT_EQ(Shell(fmt::format("timeout 60 chromium --headless --no-sandbox --disable-gpu --allow-file-access-from-files "
                                "--dump-dom file://{} >{} 2>/dev/null",
                                dir / "page.html", Quote(dom))),
              0);
    const auto bytes = fixture::ReadFile(dom);
    const std::string text(bytes.begin(), bytes.end());
    // The 16-bit image comes to the canvas in 8 bits by Chromium's own rounding: its size and opacity only.
    EXPECT_THAT(text, ::testing::ContainsRegex("data-i0=\"701x389 [0-9]+ [0-9]+ [0-9]+ 255\""));
    const PngRead eight = ReadPng(written[1].path);
    ASSERT_TRUE(eight.ok);
    const auto last = eight.samples.end() - 4;
    EXPECT_THAT(text, ::testing::HasSubstr(fmt::format("data-i1=\"701x389 {} {} {} {}\"", last[0], last[1], last[2], last[3])));
}

} // namespace
