/*
 * Turns rows of 10-bit file words into BGRA8 or BGRA float pixels through lookup tables, or copies
 * filled words through as words. The row templates cut out the codes and give them to a pixel
 * policy, which does the lookup and the store, so one loop serves both output types. Byte order,
 * method and kind of store are settled once per row and become template arguments. Long byte rows
 * go first to a wide kernel, which reports how many pixels it did, and the templates carry on from
 * there.
 */
#include "decode/RowKernels.h"
#include "decode/RowKernels10Wide.h"
#include "decode/RowMemory.h"
#include "decode/WordOrder.h"

#include "Glimra/Glimra.h"

#include <cstddef>
#include <cstring>
#include <utility>

using namespace rowmem;

namespace {

constexpr uint32_t kMaxCode10 = 1023;
constexpr uint32_t kCodeMask = 0x3FF;
constexpr int32_t kGroupPixels = 16;
constexpr int32_t kGroupWords = 15;
// 16 pixels of 30 bits are 480 bits, exactly 15 words or 60 bytes, so each group starts on a word
// boundary.
constexpr std::size_t kGroupBytes = kGroupWords * 4;

// Pixel policies: three 10-bit codes to one output pixel.
struct Lanes8u {
    static constexpr std::size_t kBytes = 4;
    const ByteLanes10& lanes;
    // The three entries occupy different bytes, so OR joins them without carries. Codes index the
    // tables unchecked and must be masked to 0-1023 beforehand.
    uint32_t Pixel(uint32_t r, uint32_t g, uint32_t b) const {
        return lanes.blue[b] | lanes.green[g] | lanes.redAlpha[r];
    }
    void operator()(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b) const { Store32(dst, Pixel(r, g, b)); }
};

// Stream selects the store for a whole row. With true, the caller must have had CanStream accept
// the destination and must call FinishStreaming after the row.
template <bool Stream>
struct Direct32f {
    static constexpr std::size_t kBytes = 16;
    const float* table;
    float alpha;
    explicit Direct32f(const float* t) : table(t), alpha(t[kMaxCode10]) {}
    void operator()(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b) const {
        if constexpr (Stream)
            StreamPixel32f(dst, table[b], table[g], table[r], alpha);
        else
            StorePixel32f(dst, table[b], table[g], table[r], alpha);
    }
};

// Two file words as one 64-bit access, each byte-reversed in its own half
// when Swap is set.
template <bool Swap>
inline uint64_t LoadPair(const uint8_t* p) {
    // Reversing all eight bytes also exchanges the two words, so the halves are swapped back.
    // Bytes 01 to 08 give 0x01020304 in the low half and 0x05060708 in the high half, which keeps
    // the first pixel low.
    const uint64_t v = Load64(p);
    if constexpr (Swap)
        return __builtin_bswap64(v) >> 32 | __builtin_bswap64(v) << 32;
    else
        return v;
}

// Low is the bit where B starts: 2 for method A, 0 for method B. As
// template constants, neither the method nor the byte order costs a test
// per pixel; the byte swap is folded into the loads.
template <int Low, bool Swap, class Put>
void FilledWords(const uint8_t* source, int32_t width, const Put& put, uint8_t* destination) {
    constexpr int kB = Low, kG = Low + 10, kR = Low + 20;
    int32_t i = 0;
    // Only a 4-byte policy has Pixel(); the constexpr test keeps this block from being compiled
    // for the float policy.
    if constexpr (Put::kBytes == 4) {
        // Two pixels per 64-bit load and store.
        for (; i + 2 <= width; i += 2) {
            const uint64_t pair = LoadPair<Swap>(source + std::size_t(i) * 4);
            // The shifted pair still carries bits of the second word, or method B's padding, above
            // the code; the mask removes them.
            const uint64_t lo = put.Pixel(uint32_t(pair >> kR) & kCodeMask, uint32_t(pair >> kG) & kCodeMask,
                                          uint32_t(pair >> kB) & kCodeMask);
            const uint64_t hi = put.Pixel(uint32_t(pair >> (32 + kR)) & kCodeMask,
                                          uint32_t(pair >> (32 + kG)) & kCodeMask,
                                          uint32_t(pair >> (32 + kB)) & kCodeMask);
            const uint64_t out = lo | hi << 32;
            Store64(destination + std::size_t(i) * 4, out);
        }
    }
    // Takes the odd last pixel after the pair loop, or the whole row for float output. At width 5
    // the pairs cover pixels 0 to 3 and this loop does pixel 4.
    for (; i < width; ++i) {
        const uint32_t w = Order32<Swap>(Load32(source + std::size_t(i) * 4));
        put(destination + std::size_t(i) * Put::kBytes, (w >> kR) & kCodeMask, (w >> kG) & kCodeMask,
            (w >> kB) & kCodeMask);
    }
}

template <class Put>
void FilledRow(const uint8_t* source, int32_t width, bool swapBytes, Filled10Method method, const Put& put,
               uint8_t* destination) {
    if (width <= 0)
        return;
    const bool b = method == Filled10Method::B;
    if (swapBytes)
        b ? FilledWords<0, true>(source, width, put, destination) : FilledWords<2, true>(source, width, put, destination);
    else
        b ? FilledWords<0, false>(source, width, put, destination)
          : FilledWords<2, false>(source, width, put, destination);
}

// Pixel K of a group: the 30 bits from bit 30K of the group's bit string.
// The last field sits wholly in word 14, so no word past the group is read.
template <int K, class Put>
inline void PackedPixel(const uint32_t (&words)[kGroupWords], const Put& put, uint8_t* destination) {
    // Pixel 1 starts at bit 30: word 0 gives its low two bits and word 1 the other 28. The shift
    // is at most 30, so a field ends by bit 60 of the 64-bit window. Pixel 15 starts at bit 450,
    // which is word 14, shift 2.
    constexpr int bit = 30 * K;
    constexpr int index = bit / 32;
    constexpr int shift = bit % 32;
    uint64_t window = words[index];
    if constexpr (index + 1 < kGroupWords)
        window |= uint64_t{words[index + 1]} << 32;
    const uint64_t v = window >> shift;
    put(destination + std::size_t(K) * Put::kBytes, uint32_t(v) & kCodeMask, uint32_t(v >> 10) & kCodeMask,
        uint32_t(v >> 20) & kCodeMask);
}

template <bool Swap, class Put, int... K>
void Packed(const uint8_t* source, int32_t width, const Put& put, uint8_t* destination,
            std::integer_sequence<int, K...>) {
    // The division drops a partial group: width 40 gives two groups, and the last 8 pixels of the
    // destination stay as they were.
    const int32_t groups = width / kGroupPixels;
    for (int32_t g = 0; g < groups; ++g) {
        // Words are put in machine order once, in a local copy, because most of them feed two
        // pixels.
        uint32_t words[kGroupWords];
        for (int j = 0; j < kGroupWords; ++j)
            words[j] = Order32<Swap>(Load32(source + std::size_t(j) * 4));
        (PackedPixel<K>(words, put, destination), ...);
        source += kGroupBytes;
        destination += kGroupPixels * Put::kBytes;
    }
}

template <class Put>
void PackedRow(const uint8_t* source, int32_t width, bool swapBytes, const Put& put, uint8_t* destination) {
    using Pixels = std::make_integer_sequence<int, kGroupPixels>;
    if (swapBytes)
        Packed<true>(source, width, put, destination, Pixels{});
    else
        Packed<false>(source, width, put, destination, Pixels{});
}

} // namespace

void PrepareByteLanes(const uint8_t* table, ByteLanes10& lanes) {
    // Alpha is the entry for code 1023, kept in the top byte of every red word. If that entry is
    // 255 and the entry for c is 128, redAlpha[c] is 0xFF800000.
    const uint32_t alpha = uint32_t{table[kMaxCode10]} << 24;
    std::memcpy(lanes.bytes, table, sizeof lanes.bytes);
    for (uint32_t c = 0; c <= kMaxCode10; ++c) {
        lanes.blue[c] = table[c];
        lanes.green[c] = uint32_t{table[c]} << 8;
        lanes.redAlpha[c] = uint32_t{table[c]} << 16 | alpha;
    }
}

void UnpackFilled10To8u(const uint8_t* source, int32_t width, bool swapBytes, const ByteLanes10& lanes,
                        uint8_t* destination, Filled10Method method) {
    int32_t done = 0;
    if (width >= 64 && HasWide10Kernels())
        done = WideFilled10To8u(source, width, swapBytes, method == Filled10Method::B, lanes.bytes, destination);
    // Source words and BGRA8 pixels are both 4 bytes, so the same offset skips the finished pixels
    // on both sides. With done at 0 this call does the whole row.
    FilledRow(source + std::size_t(done) * 4, width - done, swapBytes, method, Lanes8u{lanes},
              destination + std::size_t(done) * 4);
}

void UnpackFilled10To32f(const uint8_t* source, int32_t width, bool swapBytes, const float* table,
                         uint8_t* destination, Filled10Method method) {
    // One test serves the row: pixels are 16 bytes, so each has the same 16-byte alignment as the
    // first.
    if (!CanStream(destination)) {
        FilledRow(source, width, swapBytes, method, Direct32f<false>(table), destination);
        return;
    }
    FilledRow(source, width, swapBytes, method, Direct32f<true>(table), destination);
    FinishStreaming();
}

void UnpackPacked10To8u(const uint8_t* source, int32_t width, bool swapBytes, const ByteLanes10& lanes,
                        uint8_t* destination) {
    int32_t done = 0;  // a multiple of 64, so whole groups
    if (width >= 80 && HasWide10Kernels())
        done = WidePacked10To8u(source, width, swapBytes, lanes.bytes, destination);
    // The source advances by groups, the destination by pixels: 64 finished pixels are 4 groups,
    // so 240 bytes read and 256 written. A count that is not a multiple of 16 would restart inside
    // a group.
    PackedRow(source + std::size_t(done) / kGroupPixels * kGroupBytes, width - done, swapBytes, Lanes8u{lanes},
              destination + std::size_t(done) * 4);
}

void UnpackPacked10To32f(const uint8_t* source, int32_t width, bool swapBytes, const float* table,
                         uint8_t* destination) {
    if (!CanStream(destination)) {
        PackedRow(source, width, swapBytes, Direct32f<false>(table), destination);
        return;
    }
    PackedRow(source, width, swapBytes, Direct32f<true>(table), destination);
    FinishStreaming();
}

void CopyFilled10Words(const uint8_t* source, int32_t width, bool swapBytes, uint8_t* destination,
                       Filled10Method method) {
    // A negative width would become a huge count in the std::size_t casts below.
    if (width <= 0)
        return;
    // Method A codes already sit where the output wants them, so only byte order can differ.
    // Method B must also shift, moving R from bits 20-29 to 22-31.
    if (method == Filled10Method::B)
        CopyWordsUpTwoBits(source, std::size_t(width), swapBytes, destination);
    else if (swapBytes)
        CopyReversedWordBytes(source, std::size_t(width), destination);
    else
        GLM_CopyMemory(destination, source, std::size_t(width) * 4);
}
