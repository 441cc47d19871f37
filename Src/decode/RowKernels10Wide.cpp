#include "decode/RowKernels10Wide.h"

// The 1024-byte table lives in sixteen 512-bit registers; a code's low seven
// bits pick its byte from each 128-byte eighth with one two-register byte
// permute, and its top three bits pick among the eight results. 64 pixels
// at a time, all of it byte lanes.
#if defined(__x86_64__) && defined(__GNUC__)
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

// GCC 12 takes the intrinsics' own undefined start values for uninitialised
// reads; clang has no such warning (and refuses to hear of it).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace {

// The 1024-entry byte table in sixteen vectors.
struct Table10 {
    __m512i part[16];
    WIDE_TARGET explicit Table10(const uint8_t* table) {
        for (int k = 0; k < 16; ++k) part[k] = _mm512_loadu_si512(table + 64 * k);
    }
};

WIDE_TARGET inline __m512i LookUp(const Table10& t, __m512i low, __m512i high) {
    __m512i r[8];
    for (int k = 0; k < 8; ++k) r[k] = _mm512_permutex2var_epi8(t.part[2 * k], low, t.part[2 * k + 1]);
    const __mmask64 b7 = _mm512_test_epi8_mask(low, _mm512_set1_epi8(static_cast<char>(0x80)));
    const __mmask64 b8 = _mm512_test_epi8_mask(high, _mm512_set1_epi8(1));
    const __mmask64 b9 = _mm512_test_epi8_mask(high, _mm512_set1_epi8(2));
    const __m512i r01 = _mm512_mask_blend_epi8(b7, r[0], r[1]), r23 = _mm512_mask_blend_epi8(b7, r[2], r[3]);
    const __m512i r45 = _mm512_mask_blend_epi8(b7, r[4], r[5]), r67 = _mm512_mask_blend_epi8(b7, r[6], r[7]);
    const __m512i r03 = _mm512_mask_blend_epi8(b8, r01, r23), r47 = _mm512_mask_blend_epi8(b8, r45, r67);
    return _mm512_mask_blend_epi8(b9, r03, r47);
}

// Bytes 0 and 1 of each 32-bit lane of four vectors (64 lanes), in lane order:
// the code's low byte and the byte holding its top bits.
struct CodeBytes {
    __m512i pickLow;  // for two vectors: their lanes' byte 0, then their byte 1
    WIDE_TARGET CodeBytes() {
        alignas(64) uint8_t index[64];
        for (int j = 0; j < 32; ++j) {
            index[j] = static_cast<uint8_t>(j < 16 ? 4 * j : 64 + 4 * (j - 16));
            index[32 + j] = static_cast<uint8_t>(index[j] + 1);
        }
        pickLow = _mm512_load_si512(index);
    }
    WIDE_TARGET void operator()(__m512i c0, __m512i c1, __m512i c2, __m512i c3, __m512i& low, __m512i& high) const {
        const __m512i t01 = _mm512_permutex2var_epi8(c0, pickLow, c1);
        const __m512i t23 = _mm512_permutex2var_epi8(c2, pickLow, c3);
        low = _mm512_shuffle_i64x2(t01, t23, 0x44);
        high = _mm512_shuffle_i64x2(t01, t23, 0xEE);
    }
};

template <bool Swap>
WIDE_TARGET inline __m512i LoadWords(const uint8_t* p) {
    const __m512i v = _mm512_loadu_si512(p);
    if constexpr (!Swap) return v;
    const __m512i reverse = _mm512_set_epi8(
        60, 61, 62, 63, 56, 57, 58, 59, 52, 53, 54, 55, 48, 49, 50, 51, 44, 45, 46, 47, 40, 41, 42, 43, 36, 37, 38, 39,
        32, 33, 34, 35, 28, 29, 30, 31, 24, 25, 26, 27, 20, 21, 22, 23, 16, 17, 18, 19, 12, 13, 14, 15, 8, 9, 10, 11,
        4, 5, 6, 7, 0, 1, 2, 3);
    return _mm512_shuffle_epi8(v, reverse);
}

// Frames of 4K and 2K are the size of the last-level cache or more: where
// the row is 64-byte aligned the pixels are streamed to memory without the
// lines being read first, and fenced before the run returns.
template <bool Stream>
WIDE_TARGET inline void Store64(uint8_t* out, __m512i v) {
    if constexpr (Stream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out), v);
    else
        _mm512_storeu_si512(out, v);
}

// B, G, R and alpha bytes of 64 pixels to 256 bytes of BGRA.
template <bool Stream>
WIDE_TARGET inline void StoreBgra(__m512i b, __m512i g, __m512i r, __m512i a, uint8_t* out) {
    const __m512i bgLo = _mm512_unpacklo_epi8(b, g), bgHi = _mm512_unpackhi_epi8(b, g);
    const __m512i raLo = _mm512_unpacklo_epi8(r, a), raHi = _mm512_unpackhi_epi8(r, a);
    // Within each 128-bit lane L: pixels 16L..16L+3, +4..+7, +8..+11, +12..+15.
    const __m512i p0 = _mm512_unpacklo_epi16(bgLo, raLo), p1 = _mm512_unpackhi_epi16(bgLo, raLo);
    const __m512i p2 = _mm512_unpacklo_epi16(bgHi, raHi), p3 = _mm512_unpackhi_epi16(bgHi, raHi);
    // Transpose the 4 x 4 lanes.
    const __m512i q0 = _mm512_shuffle_i64x2(p0, p1, 0x44), q1 = _mm512_shuffle_i64x2(p0, p1, 0xEE);
    const __m512i q2 = _mm512_shuffle_i64x2(p2, p3, 0x44), q3 = _mm512_shuffle_i64x2(p2, p3, 0xEE);
    Store64<Stream>(out, _mm512_shuffle_i64x2(q0, q2, 0x88));
    Store64<Stream>(out + 64, _mm512_shuffle_i64x2(q0, q2, 0xDD));
    Store64<Stream>(out + 128, _mm512_shuffle_i64x2(q1, q3, 0x88));
    Store64<Stream>(out + 192, _mm512_shuffle_i64x2(q1, q3, 0xDD));
}

// The table bytes of the channel whose code starts at bit Shift, 64 pixels.
template <int Shift>
WIDE_TARGET inline __m512i Channel(const Table10& t, const CodeBytes& codeBytes, __m512i w0, __m512i w1, __m512i w2,
                                   __m512i w3) {
    __m512i low, high;
    codeBytes(_mm512_srli_epi32(w0, Shift), _mm512_srli_epi32(w1, Shift), _mm512_srli_epi32(w2, Shift),
              _mm512_srli_epi32(w3, Shift), low, high);
    return LookUp(t, low, high);
}

template <bool Swap, int Low, bool Stream>
WIDE_TARGET int32_t Filled(const uint8_t* source, int32_t width, const uint8_t* table, uint8_t* destination) {
    const Table10 t(table);
    const CodeBytes codeBytes;
    const __m512i alpha = _mm512_set1_epi8(static_cast<char>(table[1023]));
    int32_t i = 0;
    for (; i + 64 <= width; i += 64) {
        const uint8_t* p = source + std::size_t(i) * 4;
        const __m512i w0 = LoadWords<Swap>(p), w1 = LoadWords<Swap>(p + 64);
        const __m512i w2 = LoadWords<Swap>(p + 128), w3 = LoadWords<Swap>(p + 192);
        const __m512i b = Channel<Low>(t, codeBytes, w0, w1, w2, w3);
        const __m512i g = Channel<Low + 10>(t, codeBytes, w0, w1, w2, w3);
        const __m512i r = Channel<Low + 20>(t, codeBytes, w0, w1, w2, w3);
        StoreBgra<Stream>(b, g, r, alpha, destination + std::size_t(i) * 4);
    }
    if constexpr (Stream)
        _mm_sfence();
    return i;
}

// Packed rows: 32 pixels are 120 bytes, so two 64-byte loads hold them. A
// channel's 10 bits start at an even bit (30k + 0, 10 or 20), so two bytes
// hold them: gathered per 16-bit lane, shifted down by a lane's own count.
struct PackedIndex {
    __m512i gather[3];  // R, G, B: the two bytes of each of 32 pixels
    __m512i shift[3];
    __m512i low, high;  // bytes 0, then 1, of the 16-bit lanes of two vectors
    WIDE_TARGET PackedIndex() {
        alignas(64) uint8_t g[64];
        alignas(64) uint16_t sh[32];
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 32; ++k) {
                const int bit = 30 * k + 10 * c;
                g[2 * k] = static_cast<uint8_t>(bit / 8);
                g[2 * k + 1] = static_cast<uint8_t>(bit / 8 + 1);
                sh[k] = static_cast<uint16_t>(bit % 8);
            }
            gather[c] = _mm512_load_si512(g);
            shift[c] = _mm512_load_si512(sh);
        }
        alignas(64) uint8_t l[64], h[64];
        for (int j = 0; j < 64; ++j) {
            l[j] = static_cast<uint8_t>(j < 32 ? 2 * j : 64 + 2 * (j - 32));
            h[j] = static_cast<uint8_t>(l[j] + 1);
        }
        low = _mm512_load_si512(l);
        high = _mm512_load_si512(h);
    }
};

// Channel c (0 R, 1 G, 2 B) of 64 pixels: 32 from a0:a1, 32 from b0:b1.
WIDE_TARGET inline __m512i PackedChannel(const Table10& t, const PackedIndex& x, int c, __m512i a0, __m512i a1,
                                         __m512i b0, __m512i b1) {
    const __m512i va = _mm512_srlv_epi16(_mm512_permutex2var_epi8(a0, x.gather[c], a1), x.shift[c]);
    const __m512i vb = _mm512_srlv_epi16(_mm512_permutex2var_epi8(b0, x.gather[c], b1), x.shift[c]);
    return LookUp(t, _mm512_permutex2var_epi8(va, x.low, vb), _mm512_permutex2var_epi8(va, x.high, vb));
}

template <bool Swap, bool Stream>
WIDE_TARGET int32_t Packed(const uint8_t* source, int32_t width, const uint8_t* table, uint8_t* destination) {
    const Table10 t(table);
    const PackedIndex x;
    const __m512i alpha = _mm512_set1_epi8(static_cast<char>(table[1023]));
    int32_t i = 0;
    // The second pair of loads reads 8 bytes past the 64 pixels: a whole
    // group more must follow in the row.
    for (; i + 64 + 16 <= width; i += 64) {
        const uint8_t* p = source + std::size_t(i) / 16 * 60;
        const __m512i a0 = LoadWords<Swap>(p), a1 = LoadWords<Swap>(p + 64);
        const __m512i b0 = LoadWords<Swap>(p + 120), b1 = LoadWords<Swap>(p + 184);
        const __m512i r = PackedChannel(t, x, 0, a0, a1, b0, b1);
        const __m512i g = PackedChannel(t, x, 1, a0, a1, b0, b1);
        const __m512i b = PackedChannel(t, x, 2, a0, a1, b0, b1);
        StoreBgra<Stream>(b, g, r, alpha, destination + std::size_t(i) * 4);
    }
    if constexpr (Stream)
        _mm_sfence();
    return i;
}

// 8-bit R, G, B samples, 64 pixels (192 bytes) a step, through a 256-byte
// table in four registers.
template <bool Stream>
WIDE_TARGET int32_t Rgb8(const uint8_t* source, int32_t width, const uint8_t* table, uint8_t* destination) {
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    // Sample c of pixel j is byte 3j + c: from the first two vectors below
    // 128, else from the last two.
    __m512i fromLow[3], fromHigh[3];
    __mmask64 high[3];
    for (int c = 0; c < 3; ++c) {
        alignas(64) uint8_t lo[64], hi[64];
        uint64_t m = 0;
        for (int j = 0; j < 64; ++j) {
            const int at = 3 * j + c;
            lo[j] = static_cast<uint8_t>(at & 127);
            hi[j] = static_cast<uint8_t>((at - 64) & 127);
            if (at >= 128) m |= uint64_t{1} << j;
        }
        fromLow[c] = _mm512_load_si512(lo);
        fromHigh[c] = _mm512_load_si512(hi);
        high[c] = m;
    }
    const __m512i top = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i alpha = _mm512_set1_epi8(static_cast<char>(table[255]));
    int32_t i = 0;
    for (; i + 64 <= width; i += 64) {
        const uint8_t* p = source + std::size_t(i) * 3;
        const __m512i v0 = _mm512_loadu_si512(p), v1 = _mm512_loadu_si512(p + 64), v2 = _mm512_loadu_si512(p + 128);
        __m512i out[3];
        for (int c = 0; c < 3; ++c) {
            const __m512i code = _mm512_mask_blend_epi8(high[c], _mm512_permutex2var_epi8(v0, fromLow[c], v1),
                                                        _mm512_permutex2var_epi8(v1, fromHigh[c], v2));
            out[c] = _mm512_mask_blend_epi8(_mm512_test_epi8_mask(code, top), _mm512_permutex2var_epi8(t0, code, t1),
                                            _mm512_permutex2var_epi8(t2, code, t3));
        }
        StoreBgra<Stream>(out[2], out[1], out[0], alpha, destination + std::size_t(i) * 4);
    }
    if constexpr (Stream)
        _mm_sfence();
    return i;
}

bool Aligned64(const uint8_t* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; }

} // namespace

int32_t WideRgb8To8u(const uint8_t* source, int32_t width, const uint8_t* table, uint8_t* destination) {
    return Aligned64(destination) ? Rgb8<true>(source, width, table, destination)
                                  : Rgb8<false>(source, width, table, destination);
}


int32_t WidePacked10To8u(const uint8_t* source, int32_t width, bool swapBytes, const uint8_t* table,
                         uint8_t* destination) {
    if (Aligned64(destination))
        return swapBytes ? Packed<true, true>(source, width, table, destination)
                         : Packed<false, true>(source, width, table, destination);
    return swapBytes ? Packed<true, false>(source, width, table, destination)
                     : Packed<false, false>(source, width, table, destination);
}

bool HasWide10Kernels() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

int32_t WideFilled10To8u(const uint8_t* source, int32_t width, bool swapBytes, bool methodB, const uint8_t* table,
                         uint8_t* destination) {
    using Kernel = int32_t (*)(const uint8_t*, int32_t, const uint8_t*, uint8_t*);
    // [stream][swap][method B]
    static constexpr Kernel kKernels[2][2][2] = {
        {{Filled<false, 2, false>, Filled<false, 0, false>}, {Filled<true, 2, false>, Filled<true, 0, false>}},
        {{Filled<false, 2, true>, Filled<false, 0, true>}, {Filled<true, 2, true>, Filled<true, 0, true>}}};
    return kKernels[Aligned64(destination)][swapBytes][methodB](source, width, table, destination);
}

#else

bool HasWide10Kernels() { return false; }
int32_t WideFilled10To8u(const uint8_t*, int32_t, bool, bool, const uint8_t*, uint8_t*) { return 0; }
int32_t WidePacked10To8u(const uint8_t*, int32_t, bool, const uint8_t*, uint8_t*) { return 0; }
int32_t WideRgb8To8u(const uint8_t*, int32_t, const uint8_t*, uint8_t*) { return 0; }

#endif
