// 12-bit clips keep every code: under the clip's own (neutral) settings each
// code c comes out as round(c * 65535 / 4095) in a 16-bit PNG and in the
// rgb48le raw stream, and as c / 4095 in the float one, in every layout
// 12-bit samples are stored in.
#include "ImageReadBack.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include "TwelveBitFixture.h"

#include <bit>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using fixture::ByteOrder;
using fixture::TwelveBitForm;

int Shell(const std::string& command) {
    const int st = std::system(command.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

uint16_t Widened(uint16_t c) { return static_cast<uint16_t>((uint32_t{c} * 65535 + 2047) / 4095); }

TEST(TwelveBit, EveryCodeComesOutExactlyInPngRgb48AndFloat) {
    struct Case {
        const char* name;
        TwelveBitForm form;
        ByteOrder order;
        const char* extension;
    } const cases[] = {
        {"DPX method A, big-endian", TwelveBitForm::FilledA, ByteOrder::BigEndian, ".dpx"},
        {"DPX method A, little-endian", TwelveBitForm::FilledA, ByteOrder::LittleEndian, ".dpx"},
        {"DPX method B, big-endian", TwelveBitForm::FilledB, ByteOrder::BigEndian, ".dpx"},
        {"DPX method B, little-endian", TwelveBitForm::FilledB, ByteOrder::LittleEndian, ".dpx"},
        {"DPX packed", TwelveBitForm::Packed, ByteOrder::LittleEndian, ".dpx"},
        {"Cineon", TwelveBitForm::CineonWords, ByteOrder::BigEndian, ".cin"},
    };
    const std::vector<fixture::Code> codes = fixture::EveryTwelveBitCode();
    std::vector<uint16_t> wide;  // R, G, B of each pixel, first row first
    for (const fixture::Code& c : codes)
        for (uint16_t v : {c.r, c.g, c.b}) wide.push_back(Widened(v));
    std::vector<uint8_t> rgb48;
    for (uint16_t v : wide) rgb48.insert(rgb48.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    std::vector<uint8_t> planes(codes.size() * 12);  // G, B, R planes of c / 4095
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const uint16_t gbr[3] = {codes[i].g, codes[i].b, codes[i].r};
        for (std::size_t p = 0; p < 3; ++p) {
            const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(gbr[p]) / 4095.0f);
            for (std::size_t k = 0; k < 4; ++k) planes[(p * codes.size() + i) * 4 + k] = static_cast<uint8_t>(bits >> 8 * k);
        }
    }

    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = dir / (std::string("codes") + c.extension);
        fixture::WriteFile(clip, fixture::BuildTwelveBit(c.form, c.order, 64, 64, codes));

        const std::string png = dir / "codes.png";
        ASSERT_EQ(RunImporthost("convert " + Quote(clip) + " " + Quote(png) + " --quiet").status, 0);
        const PngRead read = ReadPng(png);
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(read.bitDepth, 16);
        ASSERT_EQ(read.channels, 3);
        EXPECT_EQ(read.samples, wide);

        const std::string raw = dir / "codes.raw";
        ASSERT_EQ(Shell("'" IMPORTHOST_PATH "' convert " + Quote(clip) + " - --quiet > " + Quote(raw)), 0);
        EXPECT_EQ(fixture::ReadFile(raw), rgb48);
        ASSERT_EQ(Shell("'" IMPORTHOST_PATH "' convert " + Quote(clip) + " - --float --quiet > " + Quote(raw)), 0);
        EXPECT_EQ(fixture::ReadFile(raw), planes);
    }
}

} // namespace
