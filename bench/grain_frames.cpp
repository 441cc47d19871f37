// Rewrites the pixels of a 10-bit filled or 16-bit big-endian DPX that
// make_frames wrote with a scene-like picture: smooth ramps under film grain,
// different for every seed, so a shot of them compresses as footage does
// rather than as a test pattern.
//   grain_frames FILE 10|16 SEED [GRAIN]   (GRAIN: noise deviation in 10-bit codes, default 6)
#include "ToolCommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

namespace {

uint32_t Big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Rewrites a 10-bit filled or 16-bit big-endian DPX of make_frames with ramps under film grain",
                 "grain_frames"};
    std::string path;
    int bits = 10;
    uint32_t seed = 0;
    double grain = 6.0;
    app.add_option("FILE", path, "the DPX to rewrite in place")->required();
    app.add_option("BITS", bits, "its bits per sample")->required()->check(CLI::IsMember({10, 16}));
    app.add_option("SEED", seed, "the picture and its grain, one per frame of a shot")->required();
    app.add_option("GRAIN", grain, "the grain's deviation in 10-bit codes (default 6)")->check(CLI::Range(0.0, 1023.0));
    if (const auto status = ParseToolCommandLine(app, argc, argv)) return *status;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<uint8_t> header(2048);
    if (!file.read(reinterpret_cast<char*>(header.data()), 2048)) {
        std::fprintf(stderr, "grain_frames: cannot read %s as a %d-bit DPX\n", path.c_str(), bits);
        return 1;
    }
    const uint32_t offset = Big32(&header[4]), width = Big32(&header[772]), height = Big32(&header[776]);
    const uint64_t pixelBytes = uint64_t{width} * height * (bits == 10 ? 4 : 6);
    file.seekg(0, std::ios::end);
    if (width == 0 || height == 0 || offset < 2048 || uint64_t{offset} + pixelBytes > uint64_t(file.tellg())) {
        std::fprintf(stderr, "grain_frames: %s: its header names no %d-bit picture that fits in it\n", path.c_str(), bits);
        return 1;
    }
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, grain);
    const double maxCode = bits == 10 ? 1023.0 : 65535.0, scale = maxCode / 1023.0;
    const double phase = seed * 0.37;
    std::vector<uint8_t> row(static_cast<std::size_t>(width) * (bits == 10 ? 4 : 6));
    file.seekp(offset);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double base[3] = {180 + 500 * u * v + 90 * std::sin(7 * u + phase), 220 + 380 * v,
                                    160 + 300 * (1 - u) + 60 * std::cos(5 * v + phase)};
            uint32_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<uint32_t>(std::clamp((base[k] + noise(rng)) * scale, 0.0, maxCode));
            uint8_t* p = row.data() + std::size_t(x) * (bits == 10 ? 4 : 6);
            if (bits == 10) {
                const uint32_t word = c[0] << 22 | c[1] << 12 | c[2] << 2;
                for (int b = 0; b < 4; ++b) p[b] = uint8_t(word >> (24 - 8 * b));
            } else {
                for (int k = 0; k < 3; ++k) p[2 * k] = uint8_t(c[k] >> 8), p[2 * k + 1] = uint8_t(c[k]);
            }
        }
        file.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    return file ? 0 : 1;
}
