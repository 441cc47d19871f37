#pragma once
// Rows written the way files store them, and tables whose entries are easy
// to tell apart, so kernel output can be checked against the codes alone.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace kfix {

struct Rgb {
    uint32_t r, g, b;
};

inline std::vector<Rgb> Codes(size_t count, uint32_t maxCode, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> dist(0, maxCode);
    std::vector<Rgb> px(count);
    for (auto& p : px)
        p = {dist(rng), dist(rng), dist(rng)};
    if (count > 0)
        px[0] = {0, maxCode, 0};
    if (count > 1)
        px[count - 1] = {maxCode, 0, maxCode};
    return px;
}

inline void PutWord(uint8_t* at, uint32_t w, bool bigEndian) {
    const uint8_t le[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    for (int i = 0; i < 4; ++i)
        at[i] = bigEndian ? le[3 - i] : le[i];
}

inline uint32_t GetWordLE(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

inline uint32_t FilledWord(const Rgb& p, uint32_t lowBits) { return p.r << 22 | p.g << 12 | p.b << 2 | (lowBits & 3); }

// One 32-bit word a pixel; the unused low bits carry noise.
inline std::vector<uint8_t> FilledRow(const std::vector<Rgb>& px, bool bigEndian) {
    std::vector<uint8_t> row(px.size() * 4);
    for (size_t i = 0; i < px.size(); ++i)
        PutWord(&row[i * 4], FilledWord(px[i], uint32_t(i)), bigEndian);
    return row;
}

// Method B (DPX packing 2): the codes two bits lower, the unused top bits
// carrying noise.
inline uint32_t FilledWordB(const Rgb& p, uint32_t highBits) {
    return (highBits & 3) << 30 | p.r << 20 | p.g << 10 | p.b;
}

inline std::vector<uint8_t> FilledRowB(const std::vector<Rgb>& px, bool bigEndian) {
    std::vector<uint8_t> row(px.size() * 4);
    for (size_t i = 0; i < px.size(); ++i)
        PutWord(&row[i * 4], FilledWordB(px[i], uint32_t(i)), bigEndian);
    return row;
}

// 30 bits a pixel, R lowest, in a bit string whose bit j is bit j % 32 of
// word j / 32; the row holds ceil(bits / 32) words.
inline std::vector<uint8_t> PackedRow(const std::vector<Rgb>& px, bool bigEndian) {
    const size_t bits = px.size() * 30;
    std::vector<uint32_t> words((bits + 31) / 32, 0);
    for (size_t k = 0; k < px.size(); ++k) {
        const uint32_t v = px[k].r | px[k].g << 10 | px[k].b << 20;
        for (int j = 0; j < 30; ++j)
            if (v >> j & 1) {
                const size_t bit = k * 30 + j;
                words[bit / 32] |= 1u << (bit % 32);
            }
    }
    std::vector<uint8_t> row(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        PutWord(&row[i * 4], words[i], bigEndian);
    return row;
}

inline void PutSample(uint8_t* at, uint32_t v, bool bigEndian) {
    at[bigEndian ? 1 : 0] = uint8_t(v);
    at[bigEndian ? 0 : 1] = uint8_t(v >> 8);
}

inline std::vector<uint8_t> Row16(const std::vector<Rgb>& px, bool bigEndian) {
    std::vector<uint8_t> row(px.size() * 6);
    for (size_t i = 0; i < px.size(); ++i) {
        PutSample(&row[i * 6], px[i].r, bigEndian);
        PutSample(&row[i * 6 + 2], px[i].g, bigEndian);
        PutSample(&row[i * 6 + 4], px[i].b, bigEndian);
    }
    return row;
}

// Entries that differ from their neighbours; alpha (the last) stands out.
inline std::vector<uint8_t> ByteTable(uint32_t entries) {
    std::vector<uint8_t> t(entries);
    for (uint32_t c = 0; c < entries; ++c)
        t[c] = uint8_t((c * 37u + 11u) ^ (c >> 8));
    t[entries - 1] = 0xA5;
    return t;
}

inline std::vector<float> FloatTable(uint32_t entries) {
    std::vector<float> t(entries);
    for (uint32_t c = 0; c < entries; ++c)
        t[c] = float(c) * 0.5f + 0.25f;
    t[entries - 1] = -3.5f;
    return t;
}

struct Px8 {
    uint8_t b, g, r, a;
    bool operator==(const Px8&) const = default;
};
struct Px32f {
    float b, g, r, a;
    bool operator==(const Px32f&) const = default;
};
struct Px16 {
    uint16_t b, g, r, a;
    bool operator==(const Px16&) const = default;
};

template <class P>
inline P PixelAt(const uint8_t* row, size_t i) {
    P p;
    std::memcpy(&p, row + i * sizeof(P), sizeof(P));
    return p;
}

inline Px8 Expect8(const Rgb& p, const std::vector<uint8_t>& t) {
    return {t[p.b], t[p.g], t[p.r], t.back()};
}
inline Px32f Expect32f(const Rgb& p, const std::vector<float>& t) {
    return {t[p.b], t[p.g], t[p.r], t.back()};
}

// The host's 15-bit range: 0..65535 onto 0..32768, nearest (never a tie).
inline uint16_t To15(uint32_t v) { return uint16_t((uint64_t(v) * 2 * 32768 + 65535) / (2 * 65535)); }

} // namespace kfix
