#include "decode/WordOrder.h"

#include <cstring>

#if __has_include("hwy/highway.h")
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decode/WordOrder.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace wordorder {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Rows may sit at any byte address: LoadU and StoreU take unaligned memory
// (vector moves or byte copies) and never dereference the word pointers.
void CopyReversed(const uint8_t* source, std::size_t count, uint8_t* destination) {
    const hn::ScalableTag<uint32_t> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto lowBytes = hn::Set(d, 0x00FF00FFu);
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        const auto v = hn::RotateRight<16>(hn::LoadU(d, reinterpret_cast<const uint32_t*>(source + i * 4)));
        const auto r = hn::Or(hn::ShiftLeft<8>(hn::And(v, lowBytes)), hn::And(hn::ShiftRight<8>(v), lowBytes));
        hn::StoreU(r, d, reinterpret_cast<uint32_t*>(destination + i * 4));
    }
    for (; i < count; ++i) {
        uint32_t w;
        std::memcpy(&w, source + i * 4, sizeof w);
        w = __builtin_bswap32(w);
        std::memcpy(destination + i * 4, &w, sizeof w);
    }
}

} // namespace HWY_NAMESPACE
} // namespace wordorder
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace wordorder {
HWY_EXPORT(CopyReversed);
}

void ReverseWordBytes(uint8_t* words, std::size_t count) {
    HWY_DYNAMIC_DISPATCH(wordorder::CopyReversed)(words, count, words);
}

void CopyReversedWordBytes(const uint8_t* source, std::size_t count, uint8_t* destination) {
    HWY_DYNAMIC_DISPATCH(wordorder::CopyReversed)(source, count, destination);
}
#endif

#else  // no Highway: the compiler's own code

void CopyReversedWordBytes(const uint8_t* source, std::size_t count, uint8_t* destination) {
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t w;
        std::memcpy(&w, source + i * 4, sizeof w);
        w = __builtin_bswap32(w);
        std::memcpy(destination + i * 4, &w, sizeof w);
    }
}

void ReverseWordBytes(uint8_t* words, std::size_t count) { CopyReversedWordBytes(words, count, words); }

#endif
