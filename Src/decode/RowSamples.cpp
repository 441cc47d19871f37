#include "decode/RowSamples.h"

#include "decode/VectorSamples.h"
#include "decode/RowMemory.h"

#include <bit>
#include <utility>

using namespace rowmem;

namespace {

template <bool Swap>
uint32_t Word(const uint8_t* s, std::size_t index) {
    return Order32<Swap>(Load32(s + index * 4));
}

template <bool Swap>
uint16_t Unit16(const uint8_t* s, std::size_t index) {
    return Order16<Swap>(Load16(s + index * 2));
}

// A bit string of 32-bit words, sample i at bits [i*Bits, (i+1)*Bits); the
// row holds every word a sample touches.
// Whole groups of samples that fill whole words (8 of 12 bits in 3 words, 16
// of 10 bits in 5), with every shift a constant.
template <bool Swap, int Bits, int... K>
std::size_t UnpackPackedGroups(const uint8_t* s, std::size_t n, uint16_t* out, std::integer_sequence<int, K...>) {
    constexpr int samples = sizeof...(K), words = samples * Bits / 32;
    constexpr uint32_t mask = (1u << Bits) - 1;
    std::size_t i = 0;
    for (; i + samples <= n; i += samples, s += words * 4) {
        uint32_t w[words + 1];
        for (int j = 0; j < words; ++j) w[j] = Word<Swap>(s, std::size_t(j));
        w[words] = 0;
        ((out[i + K] = static_cast<uint16_t>(
              ((uint64_t{w[K * Bits / 32]} | uint64_t{w[K * Bits / 32 + 1]} << 32) >> (K * Bits % 32)) & mask)),
         ...);
    }
    return i;
}

template <bool Swap, int Bits>
void UnpackPacked(const uint8_t* s, std::size_t n, uint16_t* out) {
    constexpr uint32_t mask = (1u << Bits) - 1;
    constexpr int group = Bits == 12 ? 8 : 16;
    if constexpr (Bits == 12) {
        // Whole groups are whole words: carry on from the last the vectors wrote.
        const std::size_t vectors = UnpackPacked12Vectors(s, n, Swap, out);
        s += vectors / 8 * 12, n -= vectors, out += vectors;
    }
    const std::size_t done = UnpackPackedGroups<Swap, Bits>(s, n, out, std::make_integer_sequence<int, group>{});
    for (std::size_t i = done; i < n; ++i) {
        const std::size_t bit = i * Bits;
        const std::size_t word = bit / 32;
        const unsigned shift = bit % 32;
        uint64_t window = Word<Swap>(s, word);
        if (shift + Bits > 32) window |= uint64_t{Word<Swap>(s, word + 1)} << 32;
        out[i] = static_cast<uint16_t>((window >> shift) & mask);
    }
}

// Three 10-bit samples a word; Low is where the lowest starts. Pixels of
// several samples put the first on top (R in bits 22-31); luma and alpha
// rows fill each word from the bottom, as every writer does.
template <bool Swap, int Low, bool FirstOnTop>
void UnpackFilled10(const uint8_t* s, std::size_t n, uint16_t* out) {
    constexpr int first = FirstOnTop ? Low + 20 : Low, step = FirstOnTop ? -10 : 10;
    std::size_t i = 0;
    for (std::size_t w = 0; i + 3 <= n; ++w, i += 3) {
        const uint32_t v = Word<Swap>(s, w);
        out[i] = static_cast<uint16_t>((v >> first) & 0x3FF);
        out[i + 1] = static_cast<uint16_t>((v >> (first + step)) & 0x3FF);
        out[i + 2] = static_cast<uint16_t>((v >> (first + 2 * step)) & 0x3FF);
    }
    if (i < n) {
        const uint32_t v = Word<Swap>(s, i / 3);
        for (int k = 0; i < n; ++i, ++k) out[i] = static_cast<uint16_t>((v >> (first + step * k)) & 0x3FF);
    }
}

bool FirstOnTop(SampleKind kind) {
    return !(kind == SampleKind::Luma || kind == SampleKind::Alpha);
}

// One 12-bit sample a 16-bit unit: Shift 4 for method A, 0 for method B.
template <bool Swap, int Shift>
void UnpackFilled12(const uint8_t* s, std::size_t n, uint16_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>((Unit16<Swap>(s, i) >> Shift) & 0xFFF);
}

template <bool Swap>
void Unpack16(const uint8_t* s, std::size_t n, uint16_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = Unit16<Swap>(s, i);
}

void Unpack8(const uint8_t* s, std::size_t n, uint16_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = s[i];
}

// As many samples as fit in each 32-bit word, left-justified.
template <bool Swap>
void UnpackWords(const uint8_t* s, std::size_t n, int bits, uint16_t* out) {
    const std::size_t perWord = 32 / static_cast<std::size_t>(bits);
    const uint32_t mask = (1u << bits) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const int k = static_cast<int>(i % perWord);
        out[i] = static_cast<uint16_t>((Word<Swap>(s, i / perWord) >> (32 - bits * (k + 1))) & mask);
    }
}

template <bool Swap>
void UnpackFloat(const uint8_t* s, std::size_t n, float* out) {
    for (std::size_t i = UnpackFloatsVectors(s, n, Swap, out); i < n; ++i) out[i] = std::bit_cast<float>(Word<Swap>(s, i));
}

template <bool Swap>
void CodesOf(const ElementFormat& f, const uint8_t* s, std::size_t n, uint16_t* out) {
    if (f.cineonWords) return UnpackWords<Swap>(s, n, f.bits, out);
    switch (f.bits) {
    case 8: return Unpack8(s, n, out);
    case 10:
        if (f.packing == SamplePacking::Packed) return UnpackPacked<Swap, 10>(s, n, out);
        if (FirstOnTop(f.kind))
            return f.packing == SamplePacking::FilledB ? UnpackFilled10<Swap, 0, true>(s, n, out)
                                                       : UnpackFilled10<Swap, 2, true>(s, n, out);
        return f.packing == SamplePacking::FilledB ? UnpackFilled10<Swap, 0, false>(s, n, out)
                                                   : UnpackFilled10<Swap, 2, false>(s, n, out);
    case 12:
        if (f.packing == SamplePacking::Packed) return UnpackPacked<Swap, 12>(s, n, out);
        if (f.packing == SamplePacking::FilledB) return UnpackFilled12<Swap, 0>(s, n, out);
        return UnpackFilled12<Swap, 4>(s, n, out);
    default: return Unpack16<Swap>(s, n, out);
    }
}

} // namespace

void UnpackCodes(const ElementFormat& format, bool swapBytes, const uint8_t* source, std::size_t n, uint16_t* codes) {
    swapBytes ? CodesOf<true>(format, source, n, codes) : CodesOf<false>(format, source, n, codes);
}

void UnpackFloats(bool swapBytes, const uint8_t* source, std::size_t n, float* samples) {
    swapBytes ? UnpackFloat<true>(source, n, samples) : UnpackFloat<false>(source, n, samples);
}
