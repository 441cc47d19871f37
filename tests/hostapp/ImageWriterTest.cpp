// hostlib's image writer on frames made here: every layout to every image
// kind, with the rescaling exact, and the layout a host asks for.
#include "ImageReadBack.h"

#include <ImfFloatAttribute.h>
#include <ImfOutputFile.h>
#include "TempDir.h"
#include "TestFrames.h"
#include "hostlib/AtomicFile.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/ImageWriter.h"

#include <Imath/half.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <iterator>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

using hostlib::Layout;
using ::testing::HasSubstr;
using ::testing::Not;

using testframes::MakeFrame;
using testframes::Pixel;

// Writes one whole pixel in memory order. The element type and count set how many bytes are
// copied, so they must match the layout: one uint32_t for RGB10, four uint8_t, uint16_t or float
// values for the BGRA layouts. That is why callers spell out types such as uint8_t{10}; a bare 10
// would be an int and fill four bytes.
template <class T, std::size_t N>
void Put(const hostlib::Frame& f, int x, int y, const T (&values)[N]) {
    std::memcpy(Pixel(f, x, y), values, sizeof values);
}

// One frame as it comes back from each of the three image files WriteAll makes.
struct Written {
    PngRead png8, png16;
    ExrRead exr;
};

// Writes the frame three times and reads the files back before the local folder goes out of scope.
// It uses EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value; a
// failed write is reported and the read is still attempted.
Written WriteAll(const hostlib::Frame& f) {
    TempDir dir;
    Written w;
    std::string error;
    hostlib::ImageOptions eight;
    eight.pngDepth = 8;
    EXPECT_TRUE(hostlib::WriteImage(dir / "a.png", f, eight, error)) << error;
    // Default options mean a 16-bit PNG and, in the next write, a float EXR; the checks below hold
    // the writer to both.
    EXPECT_TRUE(hostlib::WriteImage(dir / "b.png", f, {}, error)) << error;
    EXPECT_TRUE(hostlib::WriteImage(dir / "c.exr", f, {}, error)) << error;
    w.png8 = ReadPng(dir / "a.png");
    w.png16 = ReadPng(dir / "b.png");
    w.exr = ReadExr(dir / "c.exr");
    for (const PngRead* p : {&w.png8, &w.png16}) {
        EXPECT_TRUE(p->ok);
        EXPECT_EQ(p->channels, 3);
        EXPECT_EQ(p->width, f.args.width);
        EXPECT_EQ(p->height, f.args.height);
    }
    EXPECT_EQ(w.png8.bitDepth, 8);
    EXPECT_EQ(w.png16.bitDepth, 16);
    using Channels = std::vector<std::pair<std::string, Imf::PixelType>>;
    // OpenEXR keeps channels sorted by name, so B comes first. The exact list also proves that no
    // alpha channel was written.
    EXPECT_EQ(w.exr.channels, (Channels{{"B", Imf::FLOAT}, {"G", Imf::FLOAT}, {"R", Imf::FLOAT}}));
    return w;
}

// Rounds halves up, for values of 0 or more: 127.5 becomes 128. The expected values use it so that
// the writer is held to the same rule at ties.
uint16_t Round(double v) { return static_cast<uint16_t>(std::floor(v + 0.5)); }

// Every 10-bit code, one per pixel in R; G and B run the other way and
// shifted, so a channel mix-up shows. Two rows: the top one counts up.
TEST(ImageWriter, TenBitCodesRescaleToNearestAndRoundTrip) {
    // 1024 pixels across give each 10-bit code its own column.
    auto f = MakeFrame(Layout::RGB10, 1024, 2);
    for (int y = 0; y < 2; ++y)
        for (uint32_t c = 0; c < 1024; ++c) {
            // Since 7 is odd, c * 7 modulo 1024 also visits each code once, in another order: c =
            // 200 gives 1400 - 1024 = 376.
            const uint32_t r = y == 0 ? c : 0, g = 1023 - c, b = (c * 7) % 1024;
            // R takes bits 31 to 22, G 21 to 12 and B 11 to 2. The two padding bits are set, so a
            // reader that took them for picture data would give wrong values.
            const uint32_t word = r << 22 | g << 12 | b << 2 | 3;  // the low bits are padding
            Put(*f, static_cast<int>(c), y, {word});
        }
    const Written w = WriteAll(*f);
    for (uint32_t c = 0; c < 1024; ++c) {
        const uint32_t rgb[3] = {c, 1023 - c, (c * 7) % 1024};
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = 3 * c + k;
            // Code 512 worked through: 512 * 65535 / 1023 = 32799.53, stored as 32800, and 32800 *
            // 1023 / 65535 = 512.007 rounds back to 512. Neighbouring codes lie about 64 steps
            // apart in 16 bits, so rounding cannot merge them. In 8 bits the same code gives
            // 127.62, stored as 128, and there several codes share one value.
            const uint16_t v16 = w.png16.samples[i];
            ASSERT_EQ(v16, Round(rgb[k] * 65535.0 / 1023.0)) << c;
            ASSERT_EQ(Round(v16 * 1023.0 / 65535.0), rgb[k]) << "16-bit PNG gives back the code " << c;
            ASSERT_EQ(w.png8.samples[i], Round(rgb[k] * 255.0 / 1023.0)) << c;
            ASSERT_FLOAT_EQ(w.exr.rgb[i], static_cast<float>(rgb[k]) / 1023.0f) << c;
        }
    }
    // Three samples for each of 1024 pixels fill the first row, so this index is the second row's
    // first R. It would hold 1023 or some other wrong code if rows were mixed up.
    EXPECT_EQ(w.png16.samples[3 * 1024], 0u) << "second row: R is 0";
}

TEST(ImageWriter, BgraLayoutsDropAlphaFlipRowsAndRescale) {
    // Row 0 is the image's top row; bottom-up frames keep it last in memory.
    auto eight = MakeFrame(Layout::BGRA8U, 2, 2);
    // Alpha is 235 in every pixel, a value no colour sample here has, so an alpha that slipped
    // into the output would be visible.
    Put(*eight, 0, 0, {uint8_t{10}, uint8_t{20}, uint8_t{255}, uint8_t{235}});  // B G R A
    Put(*eight, 1, 0, {uint8_t{0}, uint8_t{128}, uint8_t{1}, uint8_t{235}});
    Put(*eight, 0, 1, {uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{235}});
    Put(*eight, 1, 1, {uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{235}});
    Written w = WriteAll(*eight);
    // The PNG order is R, G, B, so the first pixel, put as 10, 20, 255, comes back as 255, 20, 10.
    // At the same depth the codes must pass unchanged.
    EXPECT_EQ(w.png8.samples, (std::vector<uint16_t>{255, 20, 10, 1, 128, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w.png16.samples[0], 65535u);
    // Going from 8 to 16 bits is exact because 65535 = 255 * 257: code 20 becomes 5140.
    EXPECT_EQ(w.png16.samples[1], 20u * 257u);
    EXPECT_FLOAT_EQ(w.exr.rgb[1], 20.0f / 255.0f);

    // The host's 15-bit range: 0 .. 32768; values above it are clamped.
    auto fifteen = MakeFrame(Layout::BGRA15U, 2, 2);
    Put(*fifteen, 0, 0, {uint16_t{1}, uint16_t{16384}, uint16_t{32768}, uint16_t{32768}});
    // The 40000 in B lies above the range's top of 32768 and must come out as 65535, the last
    // entry of top16.
    Put(*fifteen, 1, 0, {uint16_t{40000}, uint16_t{0}, uint16_t{12345}, uint16_t{32768}});
    Put(*fifteen, 0, 1, {uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{32768}});
    Put(*fifteen, 1, 1, {uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{32768}});
    w = WriteAll(*fifteen);
    // R, G, B of the two top pixels. The smallest step, 1 of 32768, is 1.99997 in 16 bits and
    // rounds to 2; 12345 becomes 24689.62 and rounds to 24690.
    const std::vector<uint16_t> top16 = {65535, Round(16384 * 65535.0 / 32768.0), Round(65535.0 / 32768.0),
                                         Round(12345 * 65535.0 / 32768.0), 0, 65535};
    EXPECT_EQ(std::vector<uint16_t>(w.png16.samples.begin(), w.png16.samples.begin() + 6), top16);
    // 16384 * 255 / 32768 is exactly 127.5, so this sample fails if the writer truncates or rounds
    // ties down.
    EXPECT_EQ(w.png8.samples[1], 128u);  // 16384 of 32768, halves round up
    EXPECT_EQ(w.png8.samples[3], Round(12345 * 255.0 / 32768.0));
    EXPECT_FLOAT_EQ(w.exr.rgb[1], 0.5f);
    EXPECT_FLOAT_EQ(w.exr.rgb[3], 12345.0f / 32768.0f);

    // Floats: PNG clamps to 0..1 (NaN is 0); EXR keeps what the table gave.
    auto floats = MakeFrame(Layout::BGRA32F, 2, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // B, G, R, A again: one value within range, one below 0 and one above 1, so both clamps are
    // exercised in a single pixel.
    Put(*floats, 0, 0, {0.25f, -0.5f, 4.87f, 4.87f});
    // NaN compares false with everything, so a clamp built only from comparisons could let it
    // through to the integer conversion; the expected result is 0.
    Put(*floats, 1, 0, {nan, 0.5f, 1.0f / 65535.0f, 4.87f});
    Put(*floats, 0, 1, {0.0f, 0.0f, 0.0f, 4.87f});
    Put(*floats, 1, 1, {0.0f, 0.0f, 0.0f, 4.87f});
    w = WriteAll(*floats);
    // The first pixel clamps 4.87 to 65535 and -0.5 to 0, and 0.25 gives 16383.75, so 16384. In
    // the second, 1/65535 is the smallest nonzero code, 0.5 gives 32767.5, so 32768, and NaN gives
    // 0.
    const std::vector<uint16_t> floatTop16 = {65535, 0, Round(0.25 * 65535), 1, Round(0.5 * 65535), 0};
    EXPECT_EQ(std::vector<uint16_t>(w.png16.samples.begin(), w.png16.samples.begin() + 6), floatTop16);
    EXPECT_EQ(w.png8.samples[2], 64u);
    // The same sample that the PNG clamped keeps its value in the EXR, as does the negative one
    // after it.
    EXPECT_FLOAT_EQ(w.exr.rgb[0], 4.87f);
    EXPECT_FLOAT_EQ(w.exr.rgb[1], -0.5f);
    EXPECT_EQ(w.exr.rgb[6], 0.0f) << "the bottom row stays at the bottom";
}

// Writes with the half option and requires each sample to equal its source rounded to half
// precision, with no tolerance.
TEST(ImageWriter, HalfChannelsComeFromHalfValues) {
    auto f = MakeFrame(Layout::BGRA32F, 3, 1);
    Put(*f, 0, 0, {0.1f, 0.2f, 0.3f, 1.0f});
    Put(*f, 1, 0, {1.0f / 1023.0f, 1.0f, 4.87f, 1.0f});
    // Both ends of the half range: 65504 is the largest finite half, and 1e-5 lies below the
    // smallest normal one, so it is held as a subnormal with fewer significant bits.
    Put(*f, 2, 0, {0.0f, 65504.0f, 1e-5f, 1.0f});
    TempDir dir;
    hostlib::ImageOptions half;
    half.half = true;
    std::string error;
    ASSERT_TRUE(hostlib::WriteImage(dir / "h.exr", *f, half, error)) << error;
    const ExrRead r = ReadExr(dir / "h.exr");
    using Channels = std::vector<std::pair<std::string, Imf::PixelType>>;
    EXPECT_EQ(r.channels, (Channels{{"B", Imf::HALF}, {"G", Imf::HALF}, {"R", Imf::HALF}}));
    // Listed in R, G, B order, the reverse of the first three values in each Put above.
    const float expected[] = {0.3f, 0.2f, 0.1f, 4.87f, 1.0f, 1.0f / 1023.0f, 1e-5f, 65504.0f, 0.0f};
    // Every half converts to float exactly, so plain equality is right here; a different rounding
    // in the writer would fail.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r.rgb[i], static_cast<float>(Imath::half(expected[i]))) << i;
}

TEST(ImageWriter, PixelAspectAndTimeCodeGoIntoTheImage) {
    auto f = MakeFrame(Layout::RGB10, 4, 2);
    TempDir dir;
    struct Case {
        // Width to height of one pixel. PNG's pHYs stores densities instead, so the numbers swap:
        // 2:1 pixels give 1 across for every 2 down.
        std::pair<uint32_t, uint32_t> aspect;
        std::optional<std::pair<uint32_t, uint32_t>> phys;  // pixels per unit across, down
        float exrAspect;
    } cases[] = {
        {{2, 1}, std::make_pair(1u, 2u), 2.0f},                   // wide pixels: fewer across
        {{10, 11}, std::make_pair(11u, 10u), 10.0f / 11.0f},      // narrow (NTSC-like)
        {{4000000000u, 2000000000u}, std::make_pair(1u, 2u), 2.0f},  // reduced to fit 31 bits
        // More than pixelAspectRatio holds: the nearest it holds, and the
        // ratio as it is in an attribute of its own.
        {{4294967295u, 1}, std::make_pair(1u, 2147483647u), 1e6f},  // scaled to fit PNG's 31 bits
        {{2147483648u, 1}, std::make_pair(1u, 2147483647u), 1e6f},
        {{1, 4000000}, std::make_pair(4000000u, 1u), 1e-6f},
        {{1000000, 1}, std::make_pair(1u, 1000000u), 1e6f},       // the most EXR holds
        {{1000, 1000}, std::nullopt, 1.0f},                       // square: no pHYs
    };
    // Each pass overwrites the same two files, so it also covers writing over an existing image,
    // and every check must read the files of its own pass.
    for (const Case& c : cases) {
        hostlib::ImageOptions o;
        o.pixelAspect = c.aspect;
        // 01:23:45:12 with both flags set; the checks below identify them as drop frame and field
        // phase.
        o.timecode = hostlib::ImageTimecode{1, 23, 45, 12, true, true};
        o.frameRate = std::make_pair(30000, 1001);
        std::string error;
        ASSERT_TRUE(hostlib::WriteImage(dir / "a.png", *f, o, error)) << error;
        ASSERT_TRUE(hostlib::WriteImage(dir / "a.exr", *f, o, error)) << error;
        EXPECT_EQ(ReadPng(dir / "a.png").phys, c.phys) << c.aspect.first << ":" << c.aspect.second;
        const ExrRead exr = ReadExr(dir / "a.exr");
        EXPECT_FLOAT_EQ(exr.pixelAspect, c.exrAspect);
        // Opened a second time because ExrRead does not carry this attribute.
        const Imf::InputFile file((dir / "a.exr").c_str());
        // Gives null both when the attribute is absent and when it has another type.
        const auto* exact = file.header().findTypedAttribute<Imf::FloatAttribute>(hostlib::kClipPixelAspectAttribute);
        // The cast forces floating-point division; in integers 10 / 11 would be 0.
        const double ratio = static_cast<double>(c.aspect.first) / c.aspect.second;
        // The limits themselves count as representable: 1000000:1 is exactly 1e6 and needs no
        // extra attribute. 1:4000000 is 2.5e-7, so the standard field holds 1e-6 and the extra
        // attribute the true ratio.
        if (ratio > 1e6 || ratio < 1e-6) {
            ASSERT_TRUE(exact);
            EXPECT_FLOAT_EQ(exact->value(), static_cast<float>(ratio));
        } else {
            EXPECT_FALSE(exact);
        }
        ASSERT_TRUE(exr.timecode);
        EXPECT_EQ(exr.timecode->hours(), 1);
        EXPECT_EQ(exr.timecode->minutes(), 23);
        EXPECT_EQ(exr.timecode->seconds(), 45);
        EXPECT_EQ(exr.timecode->frame(), 12);
        EXPECT_TRUE(exr.timecode->dropFrame());
        EXPECT_TRUE(exr.timecode->fieldPhase());
        ASSERT_TRUE(exr.framesPerSecond);
        EXPECT_EQ(exr.framesPerSecond->n, 30000);
        EXPECT_EQ(exr.framesPerSecond->d, 1001u);
    }
    // Digits no time code can hold leave the attribute out, not the image.
    hostlib::ImageOptions odd;
    // 25 hours and frame 45 are out of range for a time code. The write must still succeed.
    odd.timecode = hostlib::ImageTimecode{25, 0, 0, 45, false, false};
    std::string error;
    ASSERT_TRUE(hostlib::WriteImage(dir / "odd.exr", *f, odd, error)) << error;
    const ExrRead exr = ReadExr(dir / "odd.exr");
    EXPECT_FALSE(exr.timecode);
    // No rate was asked for, so none may appear, and the aspect below falls back to square pixels.
    EXPECT_FALSE(exr.framesPerSecond);
    EXPECT_FLOAT_EQ(exr.pixelAspect, 1.0f);
}

TEST(ImageWriter, FailuresNameTheFinalFileAndLeaveNoTemporary) {
    TempDir dir;
    const std::string target = dir / "out.exr";
    std::string seenTemp, error;
    // The callback stands in for a writer that fails, quoting the temporary file both by full path
    // and by bare name. The message the caller gets must have both replaced by the final name.
    const bool ok = hostlib::WriteFileAtomically(
        target,
        [&](const std::string& temp, std::string& why) {
            seenTemp = temp;
            why = "cannot write \"" + temp + "\" (" + std::filesystem::path(temp).filename().string() + ")";
            return false;
        },
        error);
    EXPECT_FALSE(ok);
    // Stops here if the callback never ran, since the checks after it would then say nothing about
    // a temporary file.
    ASSERT_FALSE(seenTemp.empty());
    EXPECT_EQ(error, "cannot write \"" + target + "\" (out.exr)");
    EXPECT_FALSE(std::filesystem::exists(seenTemp));

    // An image over a folder of that name fails whole.
    auto f = MakeFrame(Layout::BGRA32F, 2, 2);
    for (const char* name : {"out.exr", "out.png"}) {
        // A folder already holding the target name keeps the finished file from being put in
        // place, so the failure comes from the real writer and not from a callback.
        std::filesystem::create_directories(dir / name);
        ASSERT_FALSE(hostlib::WriteImage(dir / name, *f, {}, error));
        EXPECT_THAT(error, Not(HasSubstr(hostlib::kTempMark)));
    }
    // Covers both attempts at once: whatever point each one failed at, no entry with the temporary
    // mark may remain.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(hostlib::kTempMark)));
}

// The samples every output of integer samples must hold for a pixel's
// channel: rounded to the nearest of 0..Max from the layout's own range.
uint16_t Expected(Layout layout, const char* px, int channel, double max) {
    auto scaled = [max](double v) { return Round(std::clamp(v, 0.0, 1.0) * max); };
    const int bgra = channel == 3 ? 3 : 2 - channel;
    switch (layout) {
    case Layout::RGB10: {
        uint32_t word;
        std::memcpy(&word, px, 4);
        return channel == 3 ? static_cast<uint16_t>(max) : scaled(((word >> (22 - 10 * channel)) & 0x3FF) / 1023.0);
    }
    case Layout::BGRA8U: return scaled(static_cast<uint8_t>(px[bgra]) / 255.0);
    case Layout::BGRA15U: {
        uint16_t v;
        std::memcpy(&v, px + 2 * bgra, 2);
        return scaled(v / 32768.0);
    }
    case Layout::BGRA32F: {
        float v;
        std::memcpy(&v, px + 4 * bgra, 4);
        return std::isnan(v) ? 0 : scaled(v);
    }
    }
    return 0;
}

// The float a raw stream's planes must hold for a pixel's channel: the
// layout's code over its range's top, or the frame's own float, bit for bit.
uint32_t ExpectedFloatBits(Layout layout, const char* px, int channel) {
    const int bgra = channel == 3 ? 3 : 2 - channel;
    float v = 0.0f;
    switch (layout) {
    case Layout::RGB10: {
        uint32_t word;
        std::memcpy(&word, px, 4);
        v = channel == 3 ? 1.0f : static_cast<float>((word >> (22 - 10 * channel)) & 0x3FF) / 1023.0f;
        break;
    }
    case Layout::BGRA8U: v = static_cast<float>(static_cast<uint8_t>(px[bgra])) / 255.0f; break;
    case Layout::BGRA15U: {
        uint16_t code;
        std::memcpy(&code, px + 2 * bgra, 2);
        v = static_cast<float>(code) / 32768.0f;
        break;
    }
    case Layout::BGRA32F: std::memcpy(&v, px + 4 * bgra, 4); break;
    }
    return std::bit_cast<uint32_t>(v);
}

// Every sample of a raw float frame against ExpectedFloatBits.
void ExpectFloatPlanes(const hostlib::Frame& f, Layout layout, bool alpha) {
    const auto pixels = hostlib::RawPixelsFor(16, true, alpha);
    const int w = f.args.width, h = f.args.height;
    std::vector<uint8_t> raw(hostlib::RawFrameBytes(pixels, w, h));
    ASSERT_TRUE(hostlib::EncodeRawFrame(f, pixels, raw.data()));
    const std::size_t plane = static_cast<std::size_t>(w) * h;
    const int planeChannel[4] = {1, 2, 0, 3};  // G, B, R, A
    for (int p = 0; p < (alpha ? 4 : 3); ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t got;
                std::memcpy(&got, raw.data() + 4 * (p * plane + static_cast<std::size_t>(y) * w + x), 4);
                ASSERT_EQ(got, ExpectedFloatBits(layout, Pixel(f, x, y), planeChannel[p]))
                    << x << "," << y << " plane " << p << (alpha ? " with alpha" : "");
            }
}

std::vector<std::string> ChunkTypes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        const std::size_t size = std::size_t{b[0]} << 24 | std::size_t{b[1]} << 16 | std::size_t{b[2]} << 8 | b[3];
        types.emplace_back(bytes.data() + at + 4, 4);
        at += 12 + size;
    }
    return types;
}

// Frames of noise in every layout, large enough that the compressed rows
// span several IDAT chunks and every row is filtered against the one above:
// libpng reads back each sample, and the raw stream holds the same ones.
TEST(ImageWriter, NoiseFramesReadBackSampleForSampleInPngAndRaw) {
    std::mt19937 rng(7);
    for (const Layout layout : {Layout::RGB10, Layout::BGRA8U, Layout::BGRA15U, Layout::BGRA32F}) {
        const int w = 613, h = 401;  // odd sizes: no row is a whole number of vectors
        auto f = MakeFrame(layout, w, h);
        const auto* info = hostlib::FindLayout(static_cast<uint32_t>(layout));
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint8_t*>(Pixel(*f, 0, y));
            if (layout == Layout::BGRA32F) {
                std::uniform_real_distribution<float> v(-0.1f, 1.1f);  // past both ends of 0..1
                for (int i = 0; i < 4 * w; ++i) reinterpret_cast<float*>(row)[i] = v(rng);
            } else if (layout == Layout::BGRA15U) {
                std::uniform_int_distribution<int> v(0, 33000);  // past the range's end too
                for (int i = 0; i < 4 * w; ++i) reinterpret_cast<uint16_t*>(row)[i] = static_cast<uint16_t>(v(rng));
            } else {
                for (int i = 0; i < w * info->bytesPerPixel; ++i) row[i] = static_cast<uint8_t>(rng());
            }
        }
        SCOPED_TRACE(std::string(info->name));
        TempDir dir;
        for (const bool alpha : {false, true}) {
            for (const int depth : {8, 16}) {
                hostlib::ImageOptions o;
                o.pngDepth = depth;
                o.alpha = alpha;
                std::string error;
                const std::string path = dir / "n.png";
                ASSERT_TRUE(hostlib::WriteImage(path, *f, o, error)) << error;
                const PngRead png = ReadPng(path);
                ASSERT_TRUE(png.ok);
                const int n = alpha ? 4 : 3;
                ASSERT_EQ(png.channels, n);
                ASSERT_EQ(png.samples.size(), static_cast<std::size_t>(w) * h * n);
                if (depth == 16) {
                    const auto types = ChunkTypes(path);
                    EXPECT_GT(std::count(types.begin(), types.end(), "IDAT"), 1);
                }
                const auto pixels = hostlib::RawPixelsFor(depth, false, alpha);
                std::vector<uint8_t> raw(hostlib::RawFrameBytes(pixels, w, h));
                ASSERT_TRUE(hostlib::EncodeRawFrame(*f, pixels, raw.data()));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < n; ++c) {
                            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * n + c;
                            const uint16_t want = Expected(layout, Pixel(*f, x, y), c, depth == 8 ? 255 : 65535);
                            ASSERT_EQ(png.samples[i], want) << x << "," << y << " channel " << c << " depth " << depth;
                            const uint16_t inRaw = depth == 8 ? raw[i] : static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
                            ASSERT_EQ(inRaw, want) << x << "," << y << " channel " << c << " depth " << depth;
                        }
            }
            ExpectFloatPlanes(*f, layout, alpha);
        }
    }
}

// Rows past a few huge pages take the encoder's other buffers: the image
// reads back whole, its last row too.
TEST(ImageWriter, FrameOfManyMegabytesReadsBackInPng) {
    std::mt19937 rng(5);
    const int w = 1501, h = 1103;  // some 10 MB of 16-bit rows, not a whole number of huge pages
    auto f = MakeFrame(Layout::RGB10, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Put(*f, x, y, {static_cast<uint32_t>(rng())});
    hostlib::ImageOptions o;
    std::string error;
    TempDir dir;
    const std::string path = dir / "big.png";
    ASSERT_TRUE(hostlib::WriteImage(path, *f, o, error)) << error;
    const PngRead png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.samples.size(), static_cast<std::size_t>(w) * h * 3);
    for (const int y : {0, h / 2, h - 1})
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(png.samples[(static_cast<std::size_t>(y) * w + x) * 3 + c],
                          Expected(Layout::RGB10, Pixel(*f, x, y), c, 65535)) << x << "," << y;
}

// Float values where rounding to integer samples can go wrong: each end of
// the range and past it, NaN, and either side of the halfway points between
// two codes, in every lane of a vector and in the scalar tail.
TEST(ImageWriter, FloatEdgeValuesRoundAsTheScalarRule) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {std::nanf(""), -kInf, -1.0f, -0.0f, 0.0f, std::numeric_limits<float>::denorm_min(),
                                 std::nextafter(1.0f, 0.0f), 1.0f, std::nextafter(1.0f, 2.0f), 1e30f, kInf};
    for (const double max : {255.0, 65535.0})
        for (const double code : {0.0, 1.0, 127.0, 254.0, 32767.0, 65534.0}) {
            const auto half = static_cast<float>((code + 0.5) / max);
            values.insert(values.end(), {std::nextafter(half, 0.0f), half, std::nextafter(half, 2.0f)});
        }
    const int w = 45, h = 3;  // 45: whole vectors of every width and a tail
    auto f = MakeFrame(Layout::BGRA32F, w, h);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 4 * w; ++i)
            reinterpret_cast<float*>(Pixel(*f, 0, y))[i] = values[(i + 7 * y) % values.size()];
    for (const auto pixels : {hostlib::RawPixels::RGB48LE, hostlib::RawPixels::RGBA64LE, hostlib::RawPixels::RGB24,
                              hostlib::RawPixels::RGBA}) {
        SCOPED_TRACE(hostlib::RawPixelsName(pixels));
        const int bits = hostlib::RawPrecisionBits(pixels), n = hostlib::RawHasAlpha(pixels) ? 4 : 3;
        std::vector<uint8_t> raw(hostlib::RawFrameBytes(pixels, w, h));
        ASSERT_TRUE(hostlib::EncodeRawFrame(*f, pixels, raw.data()));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < n; ++c) {
                    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * n + c;
                    const uint16_t got = bits == 8 ? raw[i] : static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
                    ASSERT_EQ(got, Expected(Layout::BGRA32F, Pixel(*f, x, y), c, bits == 8 ? 255 : 65535))
                        << x << "," << y << " channel " << c;
                }
    }
    for (const bool alpha : {false, true}) ExpectFloatPlanes(*f, Layout::BGRA32F, alpha);
}

// Every float sample of an EXR against ExpectedFloatBits, bit for bit.
void ExpectExrSamples(const std::string& path, const hostlib::Frame& f, Layout layout, bool alpha) {
    const ExrRead r = ReadExr(path);
    const int w = f.args.width, h = f.args.height;
    ASSERT_EQ(r.width, w);
    ASSERT_EQ(r.height, h);
    ASSERT_EQ(r.alpha.size(), alpha ? static_cast<std::size_t>(w) * h : 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(std::bit_cast<uint32_t>(r.rgb[3 * i + c]), ExpectedFloatBits(layout, Pixel(f, x, y), c))
                    << x << "," << y << " channel " << c;
            if (alpha) {
                ASSERT_EQ(std::bit_cast<uint32_t>(r.alpha[i]), ExpectedFloatBits(layout, Pixel(f, x, y), 3))
                    << x << "," << y << " alpha";
            }
        }
}

// A frame whose codes run smoothly, as a gradient or a ramp does, so that its
// zip chunks deflate well.
hostlib::FramePtr SmoothFrame(int w, int h) {
    auto f = MakeFrame(Layout::RGB10, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto r = static_cast<uint32_t>(x % 1024), g = static_cast<uint32_t>((4 * y) % 1024);
            const auto b = static_cast<uint32_t>((x + y) / 3 % 1024);
            Put(*f, x, y, {r << 22 | g << 12 | b << 2});
        }
    return f;
}

// Float zip EXRs: chunks of 16 lines, the last one short, more chunks than
// the pool's threads take at once, on the calling thread alone too; smooth
// frames whose chunks deflate and noise whose chunks go in as they are.
// OpenEXR reads back every sample.
TEST(ImageWriter, ZipExrChunksReadBackBitForBit) {
    const int w = 64, h = 70;  // 70: five chunks of 16 lines, the last one of 6
    std::mt19937 rng(11);
    auto noise = MakeFrame(Layout::BGRA32F, w, h);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 4 * w; ++i) reinterpret_cast<uint32_t*>(Pixel(*noise, 0, y))[i] = rng();  // NaNs too
    const auto smooth = SmoothFrame(w, h);
    TempDir dir;
    for (const int threads : {0, 2}) {
        hostlib::SetImageEncoderThreads(threads);
        for (const bool alpha : {false, true})
            for (const bool isNoise : {false, true}) {
                SCOPED_TRACE(fmt::format("{} threads{}, {}", threads, alpha ? ", with alpha" : "",
                                         isNoise ? "noise" : "smooth"));
                hostlib::ImageOptions o;
                o.alpha = alpha;
                const hostlib::Frame& f = isNoise ? *noise : *smooth;
                const std::string path = dir / "z.exr";
                std::string error;
                ASSERT_TRUE(hostlib::WriteImage(path, f, o, error)) << error;
                EXPECT_EQ(Imf::InputFile(path.c_str()).header().compression(), Imf::ZIP_COMPRESSION);
                const auto size = std::filesystem::file_size(path);
                const std::size_t sampleBytes = static_cast<std::size_t>(w) * h * (alpha ? 4 : 3) * sizeof(float);
                if (isNoise) {
                    EXPECT_GT(size, sampleBytes);
                } else {
                    EXPECT_LT(size, sampleBytes * 3 / 4);  // deflated, not stored
                }
                ExpectExrSamples(path, f, isNoise ? Layout::BGRA32F : Layout::RGB10, alpha);
            }
    }
    hostlib::SetImageEncoderThreads(0);
}

// A smooth frame's zip EXR is no larger than OpenEXR's own zip writer makes
// of the same samples.
TEST(ImageWriter, ZipExrNoLargerThanOpenExrsOwn) {
    const int w = 1024, h = 96;
    const auto f = SmoothFrame(w, h);
    std::vector<float> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
                    std::bit_cast<float>(ExpectedFloatBits(Layout::RGB10, Pixel(*f, x, y), c));
    TempDir dir;
    const std::string theirs = dir / "theirs.exr", ours = dir / "ours.exr";
    {
        Imf::Header header(w, h);
        Imf::FrameBuffer fb;
        const char* names[] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
            fb.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgb.data() + c), 3 * sizeof(float),
                                           3 * sizeof(float) * static_cast<std::size_t>(w)));
        }
        Imf::OutputFile out(theirs.c_str(), header);
        out.setFrameBuffer(fb);
        out.writePixels(h);
    }
    std::string error;
    ASSERT_TRUE(hostlib::WriteImage(ours, *f, {}, error)) << error;
    EXPECT_LE(std::filesystem::file_size(ours), std::filesystem::file_size(theirs));
    ExpectExrSamples(ours, *f, Layout::RGB10, false);
}

// Bands encoded apiece make the frame the whole encode makes, in every raw
// layout; rows past the frame's ends are none.
TEST(ImageWriter, RawRowsInBandsMakeTheWholeFrame) {
    std::mt19937 rng(11);
    for (const Layout layout : {Layout::RGB10, Layout::BGRA32F}) {
        const int w = 37, h = 23;
        auto f = MakeFrame(layout, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (layout == Layout::RGB10) {
                    Put(*f, x, y, {static_cast<uint32_t>(rng())});
                } else {
                    std::uniform_real_distribution<float> v(0.0f, 1.0f);
                    Put(*f, x, y, {v(rng), v(rng), v(rng), v(rng)});
                }
            }
        for (const auto pixels : {hostlib::RawPixels::RGB48LE, hostlib::RawPixels::RGB24, hostlib::RawPixels::GBRPF32LE,
                                  hostlib::RawPixels::RGBA64LE, hostlib::RawPixels::RGBA, hostlib::RawPixels::GBRAPF32LE}) {
            const std::size_t size = hostlib::RawFrameBytes(pixels, w, h);
            std::vector<uint8_t> whole(size), banded(size, 0xAB);
            ASSERT_TRUE(hostlib::EncodeRawFrame(*f, pixels, whole.data()));
            for (int first = 0; first < h; first += 5) ASSERT_TRUE(hostlib::EncodeRawRows(*f, pixels, banded.data(), first, 5));
            EXPECT_EQ(banded, whole) << hostlib::RawPixelsName(pixels);
            std::vector<uint8_t> untouched(size, 0xAB);
            for (auto [first, count] : {std::pair{h, 5}, std::pair{-9, 9}, std::pair{3, -1}, std::pair{0, 0}})
                ASSERT_TRUE(hostlib::EncodeRawRows(*f, pixels, untouched.data(), first, count));
            EXPECT_EQ(untouched, std::vector<uint8_t>(size, 0xAB)) << "rows outside the frame write nothing";
            if (hostlib::RawPrecisionBits(pixels) == 24) continue;  // planes: a row is not one run of bytes
            ASSERT_TRUE(hostlib::EncodeRawRows(*f, pixels, untouched.data(), -3, 5));  // rows 0 and 1
            const std::size_t rowBytes = size / h;
            EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 2 * rowBytes, untouched.begin()));
            EXPECT_EQ(untouched[2 * rowBytes], 0xAB);
        }
    }
}

TEST(ImageWriter, LayoutChoiceKeepsTheOutputsPrecision) {
    constexpr auto B8 = static_cast<uint32_t>(Layout::BGRA8U), F32 = static_cast<uint32_t>(Layout::BGRA32F),
                   U15 = static_cast<uint32_t>(Layout::BGRA15U), R10 = static_cast<uint32_t>(Layout::RGB10);
    // Layouts in the order the importer offers them, the precision the output needs, and the
    // expected pick. The first offered layout with enough bits wins, so {F32, B8} for 8 bits gives
    // F32 although B8 would do. Where a lone known layout falls short, it is taken all the same.
    struct Case {
        std::vector<uint32_t> offered;
        int bits;
        // Empty when the offer holds no layout the host knows, which includes an empty offer.
        std::optional<uint32_t> chosen;
    } cases[] = {
        {{B8, F32}, 8, B8},     // converting settings, PNG --depth 8
        {{B8, F32}, 16, F32},   // converting, 16-bit PNG
        {{B8, F32}, 11, F32},   // converting, half EXR
        {{B8, F32}, 24, F32},   // converting, float EXR
        {{R10}, 16, R10},       // 10-bit pass-through: all the clip has
        {{R10}, 8, R10},
        {{U15}, 24, U15},       // 16-bit pass-through
        {{U15}, 8, U15},
        {{B8}, 24, B8},         // nothing finer offered
        {{F32, B8}, 8, F32},    // the importer's preference among those that fit
        {{0x12345678, R10}, 8, R10},  // unknown codes are passed over
        {{0x12345678}, 8, std::nullopt},
        {{}, 16, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostlib::ChooseLayout(c.offered, c.bits), c.chosen)
            << hostlib::LayoutNames(c.offered) << " for " << c.bits << " bits";
    // Unknown codes are printed in hexadecimal, so an error message still shows what was offered.
    EXPECT_EQ(hostlib::LayoutNames(std::vector<uint32_t>{R10, 0x12345678}), "rgb10, 0x12345678");
    EXPECT_EQ(hostlib::LayoutNames(std::vector<uint32_t>{}), "none");

    hostlib::ImageOptions o;
    // These are the bit counts passed to ChooseLayout: 24 and 11 are the significand precision of
    // a float and of a half, not their storage sizes.
    EXPECT_EQ(hostlib::ImagePrecisionBits(hostlib::ImageKind::PNG, o), 16);
    EXPECT_EQ(hostlib::ImagePrecisionBits(hostlib::ImageKind::EXR, o), 24);
    // Both options are set together to show that each image kind heeds only its own: the PNG
    // answer follows pngDepth and the EXR answer follows half.
    o.pngDepth = 8;
    o.half = true;
    EXPECT_EQ(hostlib::ImagePrecisionBits(hostlib::ImageKind::PNG, o), 8);
    EXPECT_EQ(hostlib::ImagePrecisionBits(hostlib::ImageKind::EXR, o), 11);
}

} // namespace
