// The generic rows on forms no tool file covers, one row each: the sample
// order of every descriptor, the bit places of every packing and byte order,
// alpha scaling, YCbCr and its 4:2:2 chroma, float in and out of range.
#include "ReferenceYCbCr.h"
#include "decode/ConvertBand.h"
#include "decode/RowSamples.h"
#include "decode/YCbCrToRGB.h"
#include "formats/ElementFormat.h"
#include "protocol/PixelFormats.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Neutral tables of a depth: code / max, and its byte rounding.
struct Tables {
    std::vector<float> floats;
    std::vector<uint8_t> bytes;
    explicit Tables(int bits) {
        const uint32_t n = 1u << bits;
        for (uint32_t c = 0; c < n; ++c) {
            floats.push_back(float(c) / float(n - 1));
            bytes.push_back(uint8_t(float(c) * 255.0f / float(n - 1) + 0.5f));
        }
    }
};

struct Row {
    ElementFormat format;
    int bits;  // table depth
    int32_t width;
    std::vector<uint8_t> source;
    bool swap = false;
    bool passThrough = false;
    const uint8_t* byteTable = nullptr;  // BGRA8: this table, else a straight one of `bits`
    const float* floatTable = nullptr;   // BGRA32F likewise
};

// The row converted; nothing may be written past it.
std::vector<uint8_t> Convert(const Row& row, uint32_t layout) {
    constexpr std::size_t kGuard = 64;
    const Tables t(row.bits);
    const std::size_t rowBytes = std::size_t(row.width) * BytesPerPixel(layout);
    std::vector<uint8_t> out(rowBytes + kGuard, 0xCD);
    BandDescription d;
    d.destination = reinterpret_cast<char*>(out.data());
    d.destRowBytes = int32_t(rowBytes);
    d.width = row.width;
    d.height = 1;
    d.swapBytes = row.swap;
    d.sourceRowBytes = int32_t(row.source.size());
    d.bitDepth = row.bits;
    d.pixelFormat = layout;
    d.floatTable = layout != PIXFMT_BGRA32F ? nullptr : row.floatTable ? row.floatTable : t.floats.data();
    d.byteTable = layout != PIXFMT_BGRA8U ? nullptr : row.byteTable ? row.byteTable : t.bytes.data();
    d.kernel = RowKernel::Generic;
    d.picture = &row.format;
    d.passThrough = row.passThrough;
    std::vector<uint8_t> source = row.source;
    ConvertBand(d, source.data(), 0, 1);
    for (std::size_t i = rowBytes; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCD) << "written past the row at " << i;
    out.resize(rowBytes);
    return out;
}

std::array<float, 4> Float(const std::vector<uint8_t>& out, int x) {  // R, G, B, A
    float bgra[4];
    std::memcpy(bgra, out.data() + 16 * x, 16);
    return {bgra[2], bgra[1], bgra[0], bgra[3]};
}

void Put16(std::vector<uint8_t>& b, uint16_t v, bool big) {
    b.push_back(uint8_t(big ? v >> 8 : v));
    b.push_back(uint8_t(big ? v : v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v, bool big) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (big ? 24 - 8 * k : 8 * k)));
}

ElementFormat Format(SampleKind kind, int bits, SamplePacking packing = SamplePacking::FilledA) {
    ElementFormat f;
    f.kind = kind;
    f.bits = bits;
    f.packing = packing;
    return f;
}

TEST(GenericRows, SampleOrderOfEveryDescriptor) {
    // ABGR, 16-bit big-endian on a little-endian machine.
    Row abgr{Format(SampleKind::ABGR, 16), 16, 1, {}, true};
    for (uint16_t v : {uint16_t(65535), uint16_t(1000), uint16_t(2000), uint16_t(3000)}) Put16(abgr.source, v, true);
    EXPECT_EQ(Float(Convert(abgr, PIXFMT_BGRA32F), 0), (std::array<float, 4>{3000 / 65535.f, 2000 / 65535.f,
                                                                              1000 / 65535.f, 1.0f}));
    // Alpha alone: no colour, the alpha as coverage.
    const Row alpha{Format(SampleKind::Alpha, 8), 8, 2, {51, 255, 0, 0}};
    EXPECT_EQ(Float(Convert(alpha, PIXFMT_BGRA32F), 0), (std::array<float, 4>{0, 0, 0, 0.2f}));
    const auto bytes = Convert(alpha, PIXFMT_BGRA8U);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{0, 0, 0, 51, 0, 0, 0, 255}));
    // Luma: R = G = B.
    const Row luma{Format(SampleKind::Luma, 8), 8, 1, {128, 0, 0, 0}};
    EXPECT_EQ(Float(Convert(luma, PIXFMT_BGRA32F), 0), (std::array<float, 4>{128 / 255.f, 128 / 255.f,
                                                                              128 / 255.f, 1.0f}));
}

TEST(GenericRows, BitPlacesOfEveryPacking) {
    // 12-bit packed: samples 0xABC, 0x123, 0x456 from the low bits, the
    // third across the word boundary.
    const uint64_t bitsString = 0xABCull | 0x123ull << 12 | 0x456ull << 24;
    Row packed{Format(SampleKind::Luma, 12, SamplePacking::Packed), 12, 3, {}};
    Put32(packed.source, uint32_t(bitsString), false);
    Put32(packed.source, uint32_t(bitsString >> 32), false);
    const auto p = Convert(packed, PIXFMT_BGRA32F);
    EXPECT_EQ(Float(p, 0)[0], 0xABC / 4095.f);
    EXPECT_EQ(Float(p, 1)[0], 0x123 / 4095.f);
    EXPECT_EQ(Float(p, 2)[0], 0x456 / 4095.f);
    // 12-bit filled: method A in the high bits, method B in the low ones.
    Row a{Format(SampleKind::Luma, 12, SamplePacking::FilledA), 12, 2, {}, true};
    Put16(a.source, 0xABC0, true);
    Put16(a.source, 0x1230, true);
    Row b{Format(SampleKind::Luma, 12, SamplePacking::FilledB), 12, 2, {}};
    Put16(b.source, 0xFABC, false);  // bits above the sample are ignored
    Put16(b.source, 0x0123, false);
    EXPECT_EQ(Float(Convert(a, PIXFMT_BGRA32F), 1)[0], 0x123 / 4095.f);
    EXPECT_EQ(Float(Convert(b, PIXFMT_BGRA32F), 0)[0], 0xABC / 4095.f);
    // 10-bit filled luma fills each word from the bottom; RGB10 carries the
    // codes in its own places.
    Row luma10{Format(SampleKind::Luma, 10), 10, 4, {}};
    Put32(luma10.source, 1u << 2 | 2u << 12 | 3u << 22, false);
    Put32(luma10.source, 4u << 2, false);
    const auto words = Convert(luma10, PIXFMT_RGB10);
    for (uint32_t x = 0; x < 4; ++x) {
        uint32_t w;
        std::memcpy(&w, words.data() + 4 * x, 4);
        EXPECT_EQ(w, (x + 1) << 22 | (x + 1) << 12 | (x + 1) << 2) << x;
    }
    // Cineon 12-bit: two samples a 32-bit word, left-justified.
    Row cineon{Format(SampleKind::Luma, 12), 12, 3, {}, true};
    cineon.format.cineonWords = true;
    Put32(cineon.source, 0xABCu << 20 | 0x123u << 8, true);
    Put32(cineon.source, 0x456u << 20, true);
    const auto c = Convert(cineon, PIXFMT_BGRA32F);
    EXPECT_EQ(Float(c, 1)[0], 0x123 / 4095.f);
    EXPECT_EQ(Float(c, 2)[0], 0x456 / 4095.f);
}

// A row's bytes put against a page no read may touch.
class RowBeforeGuard {
public:
    RowBeforeGuard() {
        void* p = mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        pages_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (pages_) mprotect(pages_ + kPage, kPage, PROT_NONE);
    }
    ~RowBeforeGuard() {
        if (pages_) munmap(pages_, 2 * kPage);
    }
    RowBeforeGuard(const RowBeforeGuard&) = delete;
    RowBeforeGuard& operator=(const RowBeforeGuard&) = delete;
    bool Ready() const { return pages_ != nullptr; }
    const uint8_t* Put(const std::vector<uint8_t>& row) {
        uint8_t* at = pages_ + kPage - row.size();
        std::memcpy(at, row.data(), row.size());
        return at;
    }

private:
    static constexpr std::size_t kPage = 65536;  // a whole page on every kernel configuration
    uint8_t* pages_ = nullptr;
};

// The codes of a row's samples as a reader of the format sees them: the
// row's 32-bit words (or 16-bit units, or bytes) read in the file's order.
struct WholeRowCase {
    const char* what;
    ElementFormat format;
    std::size_t bytesPerSample;  // 0: packed 12-bit, read as a bit string
    int shift;
    uint32_t mask;
};

uint32_t ReadNumber(const std::vector<uint8_t>& row, std::size_t at, std::size_t bytes, bool big) {
    uint32_t v = 0;
    for (std::size_t k = 0; k < bytes; ++k) v |= uint32_t{row[at + k]} << 8 * (big ? bytes - 1 - k : k);
    return v;
}

uint32_t ExpectedSample(const WholeRowCase& c, const std::vector<uint8_t>& row, std::size_t i, bool big) {
    if (c.bytesPerSample > 0) return (ReadNumber(row, i * c.bytesPerSample, c.bytesPerSample, big) >> c.shift) & c.mask;
    uint32_t v = 0;
    for (std::size_t b = 0; b < 12; ++b) {
        const std::size_t bit = i * 12 + b;
        v |= ((ReadNumber(row, bit / 32 * 4, 4, big) >> (bit % 32)) & 1u) << b;
    }
    return v;
}

// Rows long enough for the vector unpacks, and every tail after them, in
// both byte orders, with no byte past the row's last one read.
TEST(GenericRows, WholeRowsOfEveryLength) {
    const WholeRowCase cases[] = {
        {"8-bit", Format(SampleKind::Luma, 8), 1, 0, 0xFF},
        {"12-bit filled A", Format(SampleKind::Luma, 12), 2, 4, 0xFFF},
        {"12-bit filled B", Format(SampleKind::Luma, 12, SamplePacking::FilledB), 2, 0, 0xFFF},
        {"16-bit", Format(SampleKind::Luma, 16), 2, 0, 0xFFFF},
        {"12-bit packed", Format(SampleKind::Luma, 12, SamplePacking::Packed), 0, 0, 0xFFF},
        {"float", Format(SampleKind::Luma, 32), 4, 0, 0xFFFFFFFF},
    };
    RowBeforeGuard guard;
    ASSERT_TRUE(guard.Ready());
    std::mt19937 random(12);
    for (const WholeRowCase& c : cases)
        for (bool big : {false, true})
            for (std::size_t n = 1; n <= 80; ++n) {
                const std::size_t bytes = c.bytesPerSample ? n * c.bytesPerSample : (n * 12 + 31) / 32 * 4;
                std::vector<uint8_t> row(bytes);
                for (auto& v : row) v = uint8_t(random());
                std::vector<uint32_t> want(n), got(n);
                for (std::size_t i = 0; i < n; ++i) want[i] = ExpectedSample(c, row, i, big);
                if (c.format.IsFloat()) {
                    std::vector<float> floats(n);
                    UnpackFloats(big, guard.Put(row), n, floats.data());
                    for (std::size_t i = 0; i < n; ++i) std::memcpy(&got[i], &floats[i], 4);
                } else {
                    std::vector<uint16_t> codes(n, 0xFFFF);
                    UnpackCodes(c.format, big, guard.Put(row), n, codes.data());
                    got.assign(codes.begin(), codes.end());
                }
                ASSERT_EQ(got, want) << c.what << " " << n << " big " << big;
            }
}

TEST(GenericRows, AlphaScaledToTheLayout) {
    Row rgba{Format(SampleKind::RGBA, 12, SamplePacking::FilledA), 12, 1, {}};
    for (uint16_t v : {uint16_t(0), uint16_t(4095), uint16_t(2048), uint16_t(2048)})
        Put16(rgba.source, uint16_t(v << 4), false);
    const auto bytes = Convert(rgba, PIXFMT_BGRA8U);
    EXPECT_EQ(bytes[3], 128);  // 2048 * 255 / 4095 rounded
    uint16_t wide[4];
    std::memcpy(wide, Convert(rgba, PIXFMT_BGRA15U).data(), 8);
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(wide[1], 32768);
    EXPECT_EQ(wide[3], wide[0]);  // alpha scaled as the colour is
}

TEST(GenericRows, YCbCrByItsRecommendation) {
    // 8-bit video white and black, 4:4:4 with alpha.
    const Row white{Format(SampleKind::CbYCrA, 8), 8, 2, {128, 235, 128, 255, 128, 16, 128, 0}};
    EXPECT_EQ(Float(Convert(white, PIXFMT_BGRA32F), 0), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(Float(Convert(white, PIXFMT_BGRA32F), 1), (std::array<float, 4>{0, 0, 0, 0}));
    // Pure red by Rec. 709 (Y 63, Cb 102, Cr 240) and Rec. 601 (Y 81, Cb 90,
    // Cr 240).
    Row red709{Format(SampleKind::CbYCr, 8), 8, 1, {102, 63, 240}};
    Row red601{Format(SampleKind::CbYCr, 8), 8, 1, {90, 81, 240}};
    red601.format.rec601 = true;
    for (const Row* r : {&red709, &red601}) {
        const auto px = Float(Convert(*r, PIXFMT_BGRA32F), 0);
        EXPECT_NEAR(px[0], 1.0, 0.01);
        EXPECT_NEAR(px[1], 0.0, 0.01);
        EXPECT_NEAR(px[2], 0.0, 0.01);
    }
    // 4:2:2: the odd pixel takes the mean of its neighbours' chroma, the last
    // one its own pair's.
    const Row pairs{Format(SampleKind::CbYCrY, 8), 8, 4, {128, 126, 128, 126, 128, 126, 240, 126}};
    const auto p = Convert(pairs, PIXFMT_BGRA32F);
    EXPECT_NEAR(Float(p, 0)[0], Float(p, 0)[2], 1e-6);      // grey
    EXPECT_GT(Float(p, 1)[0], Float(p, 1)[2]);              // half way to red
    EXPECT_LT(Float(p, 1)[0], Float(p, 2)[0]);
    EXPECT_EQ(Float(p, 3), Float(p, 2));
    // 4:2:2:4: each pixel keeps its own alpha.
    const Row withAlpha{Format(SampleKind::CbYACrYA, 8), 8, 2, {128, 235, 51, 128, 16, 255}};
    const auto a = Convert(withAlpha, PIXFMT_BGRA32F);
    EXPECT_EQ(Float(a, 0), (std::array<float, 4>{1, 1, 1, 0.2f}));
    EXPECT_EQ(Float(a, 1), (std::array<float, 4>{0, 0, 0, 1}));
}

TEST(GenericRows, FloatAsItIsOrAsSixteenBitCodes) {
    Row f{Format(SampleKind::RGB, 32), 16, 1, {}};
    for (float v : {-0.5f, 0.25f, 3.0f}) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Put32(f.source, bits, false);
    }
    f.passThrough = true;
    EXPECT_EQ(Float(Convert(f, PIXFMT_BGRA32F), 0), (std::array<float, 4>{-0.5f, 0.25f, 3.0f, 1.0f}));
    f.passThrough = false;
    EXPECT_EQ(Float(Convert(f, PIXFMT_BGRA32F), 0), (std::array<float, 4>{0.0f, 16384 / 65535.f, 1.0f, 1.0f}));
    // Layouts that cannot hold the data leave the frame as it was.
    EXPECT_EQ(Convert(f, PIXFMT_BGRA15U), std::vector<uint8_t>(8, 0xCD));
    EXPECT_EQ(Convert(f, PIXFMT_RGB10), std::vector<uint8_t>(4, 0xCD));
}

// RGB into BGRA8, looked up straight from the samples (64-pixel vector runs
// for 8-bit ones): every channel through the table, alpha its last entry,
// the runs and the tail alike.
TEST(GenericRows, RgbToBgra8ThroughAReversedTable) {
    for (const int bits : {8, 12}) {
        SCOPED_TRACE(bits);
        const uint32_t n = 1u << bits;
        std::vector<uint8_t> table(n);
        for (uint32_t c = 0; c < n; ++c) table[c] = uint8_t(255 - (c * 7 + c / 3) % 256);
        const int32_t width = 200;
        const ElementFormat format = Format(SampleKind::RGB, bits);
        std::vector<uint8_t> source;
        std::vector<uint32_t> codes;
        for (int i = 0; i < 3 * width; ++i) {
            const uint32_t c = uint32_t(i * 2654435761u >> 7) % n;
            codes.push_back(c);
            if (bits == 8) source.push_back(uint8_t(c));
            else Put16(source, uint16_t(c << 4), false);  // filled, method A: the sample in the high bits
        }
        const std::vector<uint8_t> out =
            Convert({.format = format, .bits = bits, .width = width, .source = source, .byteTable = table.data()},
                    PIXFMT_BGRA8U);
        for (int x = 0; x < width; ++x) {
            const uint8_t want[4] = {table[codes[3 * x + 2]], table[codes[3 * x + 1]], table[codes[3 * x]],
                                     table[n - 1]};
            ASSERT_EQ(std::memcmp(out.data() + 4 * x, want, 4), 0) << x;
        }
    }
}

// Float RGB into BGRA8: each sample clamped (NaN to 0) and rounded to a
// 16-bit code, then looked up; runs of vectors and the tail alike.
TEST(GenericRows, FloatRgbToBgra8ThroughSixteenBitCodes) {
    std::vector<uint8_t> table(65536);
    for (uint32_t c = 0; c < 65536; ++c) table[c] = uint8_t((c * 31 + c / 257) % 256);
    const float specials[] = {std::nanf(""), -1.0f, 0.0f, 1e-6f, 0.25f, 0.5f, 0.999999f, 1.0f, 2.0f, 7.629e-6f};
    const int32_t width = 37;
    std::vector<float> values;
    for (int i = 0; i < 3 * width; ++i) values.push_back(i < 10 ? specials[i] : float(i * 0.0123 - 0.1));
    std::vector<uint8_t> source;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Put32(source, bits, false);
    }
    auto code = [](float v) {
        v = v > 0.0f ? v : 0.0f;
        v = v < 1.0f ? v : 1.0f;
        return uint16_t(v * 65535.0f + 0.5f);
    };
    const ElementFormat format = Format(SampleKind::RGB, 32);
    const std::vector<uint8_t> out =
        Convert({.format = format, .bits = 16, .width = width, .source = source, .byteTable = table.data()},
                PIXFMT_BGRA8U);
    for (int x = 0; x < width; ++x) {
        const uint8_t want[4] = {table[code(values[3 * x + 2])], table[code(values[3 * x + 1])],
                                 table[code(values[3 * x])], table[65535]};
        ASSERT_EQ(std::memcmp(out.data() + 4 * x, want, 4), 0) << x;
    }
}

} // namespace

namespace {

const std::array<reference::YCbCrSample, 6>& YCbCrSamples(int bits) {
    return bits == 8 ? reference::kYCbCr8 : reference::kYCbCr10;
}

// The matrix and range before rounding, against the definitions: both
// recommendations at 8 and 10 bits.
TEST(GenericRows, YCbCrLevelsByTheDefinitions) {
    for (const int bits : {8, 10})
        for (const bool rec601 : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << (rec601 ? " Rec. 601" : " Rec. 709"));
            const YCbCrToRGB ycc(rec601, bits);
            for (const auto& s : YCbCrSamples(bits)) {
                const auto want = reference::VideoYCbCrToRGB(bits, rec601, s.y, s.cb, s.cr);
                const auto got = ycc(float(s.y), ycc.Chroma(float(s.cb), float(s.cr)));
                const float levels[3] = {got.r, got.g, got.b};
                for (int c = 0; c < 3; ++c) {
                    ASSERT_GT(want[c], 0.02) << "a sample meant to be inside the range";
                    ASSERT_LT(want[c], 0.98) << "a sample meant to be inside the range";
                    EXPECT_NEAR(levels[c], want[c], 1e-5) << s.y << " " << s.cb << " " << s.cr << " channel " << c;
                }
            }
        }
}

// Samples of a row as the file holds them: bytes, or 10-bit filled words
// (method A) with the first sample on top.
std::vector<uint8_t> YCbCrRowBytes(const std::vector<uint16_t>& samples, int bits) {
    std::vector<uint8_t> out;
    if (bits == 8) {
        for (uint16_t v : samples) out.push_back(uint8_t(v));
        return out;
    }
    for (std::size_t i = 0; i < samples.size(); i += 3) {
        uint32_t word = 0;
        for (std::size_t k = 0; k < 3 && i + k < samples.size(); ++k) word |= uint32_t{samples[i + k]} << (22 - 10 * k);
        Put32(out, word, false);
    }
    return out;
}

// Rows of 4:4:4 and 4:2:2 at 8 and 10 bits by both matrices: each pixel the
// code of its level by the definitions; an odd 4:2:2 pixel takes the mean of
// its neighbours' chroma, the last one its own pair's.
TEST(GenericRows, YCbCrRowsByTheDefinitions) {
    for (const int bits : {8, 10})
        for (const bool rec601 : {false, true})
            for (const bool subsampled : {false, true}) {
                SCOPED_TRACE(testing::Message() << bits << (rec601 ? " Rec. 601" : " Rec. 709")
                                                << (subsampled ? " 4:2:2" : " 4:4:4"));
                const auto& s = YCbCrSamples(bits);
                std::vector<uint16_t> samples;
                std::vector<std::array<double, 3>> want;
                const auto hand = [&](int y, double cb, double cr) {
                    want.push_back(reference::VideoYCbCrToRGB(bits, rec601, y, cb, cr));
                };
                for (std::size_t i = 0; i < s.size(); ++i) {
                    if (!subsampled) {
                        samples.insert(samples.end(), {uint16_t(s[i].cb), uint16_t(s[i].y), uint16_t(s[i].cr)});
                        hand(s[i].y, s[i].cb, s[i].cr);
                    } else if (i % 2 == 0) {
                        samples.insert(samples.end(),
                                       {uint16_t(s[i].cb), uint16_t(s[i].y), uint16_t(s[i].cr), uint16_t(s[i + 1].y)});
                        hand(s[i].y, s[i].cb, s[i].cr);
                        const auto& next = i + 2 < s.size() ? s[i + 2] : s[i];
                        hand(s[i + 1].y, (s[i].cb + next.cb) / 2.0, (s[i].cr + next.cr) / 2.0);
                    }
                }
                Row row{Format(subsampled ? SampleKind::CbYCrY : SampleKind::CbYCr, bits), bits, int32_t(s.size()),
                        YCbCrRowBytes(samples, bits)};
                row.format.rec601 = rec601;
                const auto out = Convert(row, PIXFMT_BGRA32F);
                const double top = double((1u << bits) - 1);
                for (int x = 0; x < row.width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const double code = want[std::size_t(x)][std::size_t(c)] * top;
                        ASSERT_GT(std::abs(code - std::floor(code) - 0.5), 1e-3) << "a level meant to round one way";
                        EXPECT_NEAR(Float(out, x)[std::size_t(c)], std::round(code) / top, 1e-6)
                            << "pixel " << x << " channel " << c;
                    }
            }
}

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
float FromBits(uint32_t b) {
    float v;
    std::memcpy(&v, &b, 4);
    return v;
}

// Where a kind keeps R, G, B and A in a pixel of `samples` (-1: not there).
struct KindPlaces {
    SampleKind kind;
    int samples;
    std::array<int, 4> rgba;
};
constexpr KindPlaces kFloatKinds[] = {
    {SampleKind::RGB, 3, {0, 1, 2, -1}},   {SampleKind::RGBA, 4, {0, 1, 2, 3}}, {SampleKind::ABGR, 4, {3, 2, 1, 0}},
    {SampleKind::Luma, 1, {0, 0, 0, -1}}, {SampleKind::Alpha, 1, {-1, -1, -1, 0}},
};

// Float specials in every converting path: NaN (of either sign) and -Inf
// count as code 0, +Inf as the top, -0 as 0, looked up in tables that are
// not neutral; alpha as coverage. 37 pixels: vector runs and a tail.
TEST(GenericRows, FloatSpecialsHaveOneLevelInEveryConvertingPath) {
    struct Special {
        float value;
        uint16_t code;
        uint8_t alpha8;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Special specials[] = {{std::numeric_limits<float>::quiet_NaN(), 0, 0},
                                {FromBits(0xFFC00001), 0, 0},
                                {inf, 65535, 255},
                                {-inf, 0, 0},
                                {-0.0f, 0, 0},
                                {0.25f, 16384, 64},
                                {2.0f, 65535, 255},
                                {-1.0f, 0, 0}};
    constexpr std::size_t kSpecials = std::size(specials);
    std::vector<uint8_t> bytes(65536);
    std::vector<float> floats(65536);
    for (uint32_t c = 0; c < 65536; ++c) {
        bytes[c] = uint8_t((c * 31 + c / 257 + 7) % 256);
        floats[c] = 0.1f + 0.7f * float(c) / 65535.0f;
    }
    const int32_t width = 37;
    for (const KindPlaces& k : kFloatKinds)
        for (const uint32_t layout : {PIXFMT_BGRA8U, PIXFMT_BGRA32F}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << " layout " << std::hex << layout);
            std::vector<uint8_t> source;
            for (std::size_t i = 0; i < std::size_t(k.samples * width); ++i)
                Put32(source, Bits(specials[i % kSpecials].value), false);
            const ElementFormat format = Format(k.kind, 32);
            const auto out = Convert({.format = format, .bits = 16, .width = width, .source = source,
                                      .byteTable = bytes.data(), .floatTable = floats.data()},
                                     layout);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int place = k.rgba[std::size_t(c)];
                    const Special* s = place < 0 ? nullptr : &specials[std::size_t(x * k.samples + place) % kSpecials];
                    const int at = c == 3 ? 3 : 2 - c;  // B, G, R, A
                    if (layout == PIXFMT_BGRA8U) {
                        const uint8_t want = c == 3 ? (s ? s->alpha8 : bytes[65535]) : s ? bytes[s->code] : 0;
                        ASSERT_EQ(out[std::size_t(4 * x + at)], want) << "pixel " << x << " channel " << c;
                    } else {
                        const float want = c == 3 ? (s ? float(s->code) / 65535.0f : floats[65535])
                                                  : s ? floats[s->code] : 0.0f;
                        ASSERT_EQ(Float(out, x)[std::size_t(c)], want) << "pixel " << x << " channel " << c;
                    }
                }
        }
}

// Under pass-through settings a float layout gets the file's values bit for
// bit: NaN with its payload and sign, infinities, -0, subnormals.
TEST(GenericRows, PassThroughFloatKeepsTheFilesBits) {
    const uint32_t values[] = {0x7FC01234, 0xFFC00001, 0x7F800000, 0xFF800000,
                               0x80000000, 0x00000001, 0x3E800000, 0xC0400000};
    for (const KindPlaces& k : kFloatKinds)
        for (const bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << (big ? " big-endian" : ""));
            const int32_t width = int32_t(std::size(values)) / k.samples;
            Row row{Format(k.kind, 32), 16, width, {}, big, true};
            for (uint32_t v : values) Put32(row.source, v, big);
            const auto out = Convert(row, PIXFMT_BGRA32F);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int place = k.rgba[std::size_t(c)];
                    const float got = Float(out, x)[std::size_t(c)];
                    if (place >= 0) EXPECT_EQ(Bits(got), values[std::size_t(x * k.samples + place)]) << x << " " << c;
                    else EXPECT_EQ(got, c == 3 ? 1.0f : 0.0f) << x << " " << c;
                }
        }
}

} // namespace
