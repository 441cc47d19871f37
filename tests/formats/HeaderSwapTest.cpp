/*
 * Checks the two header swaps against lists of byte units written out by hand. CheckSwap fills a
 * 2048-byte image with random bytes, swaps it, and requires that each listed unit is reversed,
 * that the other bytes stay put, and that a second swap restores the original. Separate tests read
 * real values back through the DPX struct and go through the sample count of every descriptor
 * code.
 */
#include "formats/CineonFileHeader.h"
#include "formats/DPXFileHeader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A unit is reversed as a whole: with offset 16 and width 4, byte 16 receives the old byte 19.
struct Unit {
    std::size_t offset;
    std::size_t width;
};

using Image = std::array<uint8_t, 2048>;

// The generator's sequence is fixed by the C++ standard, so a failing seed fails the same way
// everywhere.
Image RandomImage(unsigned seed) {
    std::mt19937 rng(seed);
    Image img;
    for (auto& b : img) b = static_cast<uint8_t>(rng());
    return img;
}

// Adds count adjoining units: offset 1408, width 4 and count 6 give 1408, 1412 and so on up to
// 1428.
void AddRun(std::vector<Unit>& units, std::size_t offset, std::size_t width, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) units.push_back({offset + i * width, width});
}

// Every unit the DPX swap reverses, written out from the format's tables.
std::vector<Unit> DPXUnits() {
    std::vector<Unit> u;
    for (std::size_t o : {0, 4, 16, 20, 24, 28, 32, 660}) u.push_back({o, 4});
    u.push_back({768, 2});
    u.push_back({770, 2});
    u.push_back({772, 4});
    u.push_back({776, 4});
    // Eight blocks of 72 bytes. Bytes b + 20 to b + 23 are left out because they are single-byte
    // fields; for the first block that is 800 to 803, with the descriptor at 800.
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t b = 780 + 72 * k;
        for (std::size_t o : {b, b + 4, b + 8, b + 12, b + 16, b + 28, b + 32, b + 36}) u.push_back({o, 4});
        u.push_back({b + 24, 2});
        u.push_back({b + 26, 2});
    }
    AddRun(u, 1408, 4, 6);
    AddRun(u, 1620, 2, 4);
    for (std::size_t o : {1628, 1632, 1712, 1716, 1720, 1724, 1728, 1920, 1924}) u.push_back({o, 4});
    AddRun(u, 1932, 4, 10);
    return u;
}

std::vector<Unit> CineonUnits() {
    std::vector<Unit> u;
    AddRun(u, 0, 4, 6);
    // Eight blocks of 28 bytes, whose first four bytes are single-byte fields and must not move.
    for (std::size_t k = 0; k < 8; ++k) AddRun(u, 196 + 28 * k + 4, 4, 6);
    AddRun(u, 420, 4, 8);
    for (std::size_t o : {684, 688, 712, 716, 972, 976, 980, 1028, 1032, 1068, 1072}) u.push_back({o, 4});
    return u;
}

// Needs a trivially copyable Header of exactly 2048 bytes: a smaller one would leave the end of
// out unset, a larger one would overrun both images.
template <class Header>
Image Swapped(const Image& in, void (*swap)(Header&)) {
    Header h;
    std::memcpy(&h, in.data(), sizeof h);
    swap(h);
    Image out;
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}

template <class Header>
void CheckSwap(void (*swap)(Header&), const std::vector<Unit>& units) {
    // Within one random image two mirrored bytes can be equal and hide a missed swap; three seeds
    // make that unlikely.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Image before = RandomImage(seed);
        const Image after = Swapped(before, swap);

        std::array<bool, 2048> listed{};
        for (const Unit& unit : units) {
            for (std::size_t i = 0; i < unit.width; ++i) {
                // A byte in two units is a mistake in the list, not in the swap, so the test stops
                // at once.
                ASSERT_FALSE(listed[unit.offset + i]) << "unit listed twice at " << unit.offset;
                listed[unit.offset + i] = true;
                EXPECT_EQ(after[unit.offset + i], before[unit.offset + unit.width - 1 - i])
                    << "unit at " << unit.offset;
            }
        }
        for (std::size_t i = 0; i < 2048; ++i) {
            if (!listed[i]) {
                EXPECT_EQ(after[i], before[i]) << "byte " << i << " moved";
            }
        }
        // The same function serves both directions, so it must be its own inverse.
        EXPECT_EQ(Swapped(after, swap), before);
    }
}

TEST(HeaderSwap, DPXReversesExactlyTheListedUnits) { CheckSwap<DPXFileHeader>(SwapDPXFileHeader, DPXUnits()); }

TEST(HeaderSwap, CineonReversesExactlyTheListedUnits) {
    CheckSwap<CineonFileHeader>(SwapCineonFileHeader, CineonUnits());
}

TEST(HeaderSwap, DPXFieldValues) {
    Image img{};
    // Big-endian 0x41C00000, which is 24.0 as a float.
    const uint8_t rate[4] = {0x41, 0xC0, 0x00, 0x00};
    std::memcpy(img.data() + 1940, rate, 4);
    std::memset(img.data() + 1920, 0xFF, 4);
    const uint8_t width[4] = {0x00, 0x00, 0x07, 0x80};
    std::memcpy(img.data() + 772, width, 4);
    img[800] = 50;
    // 13 bytes include the terminating zero that the string comparison needs.
    std::memcpy(img.data() + 36, "clip.0001.dpx", 13);

    DPXFileHeader h;
    std::memcpy(&h, img.data(), sizeof h);
    SwapDPXFileHeader(h);
    EXPECT_EQ(h.frameRate, 24.0f);
    EXPECT_EQ(h.timeCode, 0xFFFFFFFFu);
    EXPECT_EQ(h.pixelsPerLine, 1920u);
    EXPECT_EQ(h.element[0].descriptor, 50);
    EXPECT_STREQ(h.fileName, "clip.0001.dpx");
}

TEST(HeaderSwap, SamplesPerPixel) {
    for (int code = 0; code < 256; ++code) {
        int expected = 0;
        if ((code >= 1 && code <= 4) || (code >= 6 && code <= 9)) expected = 1;
        if (code == 100) expected = 2;
        if (code == 50 || code == 101 || code == 102) expected = 3;
        if (code == 51 || code == 52 || code == 103) expected = 4;
        // Codes above 127 arrive negative, 200 as -56 for example, and must give 0 rather than
        // match another code.
        EXPECT_EQ(DPXSamplesPerPixel(static_cast<int8_t>(code)), expected) << "descriptor " << code;
    }
}

} // namespace
