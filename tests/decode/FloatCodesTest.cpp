// Float samples as 16-bit codes: one level for each special value, and the
// vector conversion giving the scalar one's code for every sample.
#include "decode/FloatCodes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(FloatCodes, SpecialsAndEnds) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, uint16_t> cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::bit_cast<float>(0xFFC00001u), 0},  // a negative NaN
        {std::bit_cast<float>(0x7F800001u), 0},  // a signalling one
        {inf, 65535},
        {-inf, 0},
        {-0.0f, 0},
        {0.0f, 0},
        {std::numeric_limits<float>::denorm_min(), 0},
        {-1.0f, 0},
        {0.5f, 32768},
        {1.0f / 65535.0f, 1},
        {std::nextafter(1.0f, 0.0f), 65535},
        {1.0f, 65535},
        {std::numeric_limits<float>::max(), 65535},
    };
    for (const auto& [v, code] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << std::bit_cast<uint32_t>(v));
        EXPECT_EQ(FloatCode16(v), code);
        uint16_t vector = 0xABCD;
        FloatsToCodes16(&v, 1, &vector);
        EXPECT_EQ(vector, code);
    }
}

// Every code's neighbourhood (both sides of each rounding step) and a spread
// of bit patterns, NaNs and infinities among them, in one run whose length
// leaves a tail after the vectors.
TEST(FloatCodes, VectorRunsGiveTheScalarCodes) {
    std::vector<float> samples;
    for (uint32_t c = 0; c <= 65535; ++c) {
        const float step = (float(c) + 0.5f) / 65535.0f;
        samples.insert(samples.end(), {std::nextafter(step, 0.0f), step, std::nextafter(step, 2.0f)});
    }
    uint32_t bits = 0x9E3779B9u;
    for (int i = 0; i < 100000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        samples.push_back(std::bit_cast<float>(bits));
    }
    for (uint32_t special : {0x7FC00000u, 0xFFC00000u, 0x7F800000u, 0xFF800000u, 0x80000000u, 0x00000001u})
        samples.push_back(std::bit_cast<float>(special));
    if (samples.size() % 2 == 0) samples.push_back(0.75f);
    std::vector<uint16_t> codes(samples.size());
    FloatsToCodes16(samples.data(), samples.size(), codes.data());
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(codes[i], FloatCode16(samples[i])) << std::hex << std::bit_cast<uint32_t>(samples[i]);
}

} // namespace
