// Rewrites the pixels of a 10-bit filled or 16-bit big-endian DPX that
// make_frames wrote with a scene-like picture: smooth ramps under film grain,
// different for every seed, so a shot of them compresses as footage does
// rather than as a test pattern.
//   grain_frames FILE 10|16 SEED [GRAIN]   (GRAIN: noise deviation in 10-bit codes, default 6)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

namespace {

uint32_t Big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: grain_frames FILE 10|16 SEED [GRAIN]\n");
        return 2;
    }
    const int bits = std::atoi(argv[2]);
    const double grain = argc > 4 ? std::atof(argv[4]) : 6.0;
    std::fstream file(argv[1], std::ios::in | std::ios::out | std::ios::binary);
    std::vector<uint8_t> header(2048);
    if (!file.read(reinterpret_cast<char*>(header.data()), 2048) || (bits != 10 && bits != 16)) {
        std::fprintf(stderr, "grain_frames: cannot read %s as a %s-bit DPX\n", argv[1], argv[2]);
        return 1;
    }
    const uint32_t offset = Big32(&header[4]), width = Big32(&header[772]), height = Big32(&header[776]);
    std::mt19937 rng(static_cast<uint32_t>(std::atoi(argv[3])));
    std::normal_distribution<double> noise(0.0, grain);
    const double maxCode = bits == 10 ? 1023.0 : 65535.0, scale = maxCode / 1023.0;
    const double phase = std::atoi(argv[3]) * 0.37;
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
