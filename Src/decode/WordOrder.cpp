/*
 * Copies runs of 32-bit words, reversing the bytes of each word, moving it up two bits, or both.
 * One template, switched by a reversal flag and a shift count, is compiled for each Highway
 * target, and the public functions pick the instance for the running CPU. The vector loop takes
 * whole vectors and leaves the last words to the scalar loop, which does all the work when
 * Highway's header is absent. Counts are in words, so source and destination each span count * 4
 * bytes.
 */
#include "decode/WordOrder.h"

#include "orvendian/ByteOrder.h"

// Highway includes this file once per target; the scalar code only once.
#ifndef DECODE_WORDORDER_SCALAR
#define DECODE_WORDORDER_SCALAR
namespace {

template <bool Reverse, int Up>
inline uint32_t ScalarWord(uint32_t w) {
    // Reversal comes before the shift, or the two bits would move within the wrong byte order:
    // 0x01000000 reverses to 1 and moves up to 4.
    if constexpr (Reverse)
        w = orvendian::Reverse32(w);
    return w << Up;
}

template <bool Reverse, int Up>
void ScalarCopy(const uint8_t* source, std::size_t from, std::size_t count, uint8_t* destination) {
    // Starting at from lets the vector loop hand over its tail; from equal to count copies
    // nothing.
    for (std::size_t i = from; i < count; ++i)
        orvendian::StoreNative32(destination + i * 4, ScalarWord<Reverse, Up>(orvendian::LoadNative32(source + i * 4)));
}

} // namespace
#endif

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
// Must name this very file as the include path finds it, because foreach_target.h includes it
// again for each target.
#define HWY_TARGET_INCLUDE "decode/WordOrder.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace wordorder {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Rows may sit at any byte address: LoadU and StoreU take unaligned memory
// (vector moves or byte copies) and never dereference the word pointers.
template <bool Reverse, int Up>
void CopyWords(const uint8_t* source, std::size_t count, uint8_t* destination) {
    const hn::ScalableTag<uint32_t> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto lowBytes = hn::Set(d, 0x00FF00FFu);
    std::size_t i = 0;
    // Only full vectors are taken: 10 words at 4 lanes stop at i = 8, and ScalarCopy does words 8
    // and 9.
    for (; i + lanes <= count; i += lanes) {
        auto v = hn::LoadU(d, reinterpret_cast<const uint32_t*>(source + i * 4));
        if constexpr (Reverse) {
            // Swaps the halves, then the bytes within each half: 0xAABBCCDD becomes 0xCCDDAABB,
            // then 0xDD00BB00 | 0x00CC00AA = 0xDDCCBBAA.
            v = hn::RotateRight<16>(v);
            v = hn::Or(hn::ShiftLeft<8>(hn::And(v, lowBytes)), hn::And(hn::ShiftRight<8>(v), lowBytes));
        }
        if constexpr (Up != 0)
            v = hn::ShiftLeft<Up>(v);
        hn::StoreU(v, d, reinterpret_cast<uint32_t*>(destination + i * 4));
    }
    ScalarCopy<Reverse, Up>(source, i, count, destination);
}

void CopyReversed(const uint8_t* source, std::size_t count, uint8_t* destination) {
    CopyWords<true, 0>(source, count, destination);
}
void CopyUpTwo(const uint8_t* source, std::size_t count, uint8_t* destination) {
    CopyWords<false, 2>(source, count, destination);
}
void CopyReversedUpTwo(const uint8_t* source, std::size_t count, uint8_t* destination) {
    CopyWords<true, 2>(source, count, destination);
}

} // namespace HWY_NAMESPACE
} // namespace wordorder
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace wordorder {
HWY_EXPORT(CopyReversed);
HWY_EXPORT(CopyUpTwo);
HWY_EXPORT(CopyReversedUpTwo);
}

void CopyReversedWordBytes(const uint8_t* source, std::size_t count, uint8_t* destination) {
    HWY_DYNAMIC_DISPATCH(wordorder::CopyReversed)(source, count, destination);
}

void CopyWordsUpTwoBits(const uint8_t* source, std::size_t count, bool reverseBytes, uint8_t* destination) {
    if (reverseBytes)
        HWY_DYNAMIC_DISPATCH(wordorder::CopyReversedUpTwo)(source, count, destination);
    else
        HWY_DYNAMIC_DISPATCH(wordorder::CopyUpTwo)(source, count, destination);
}
#endif

#else  // no Highway: the compiler's own code

void CopyReversedWordBytes(const uint8_t* source, std::size_t count, uint8_t* destination) {
    ScalarCopy<true, 0>(source, 0, count, destination);
}

void CopyWordsUpTwoBits(const uint8_t* source, std::size_t count, bool reverseBytes, uint8_t* destination) {
    if (reverseBytes)
        ScalarCopy<true, 2>(source, 0, count, destination);
    else
        ScalarCopy<false, 2>(source, 0, count, destination);
}

#endif
