#pragma once
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The one clamp of float samples in converting paths: NaN and below 0 give
// 0 (-Inf and -0 included), 1 and above 1 (+Inf included), without a branch:
// pictures give unpredictable signs, and the compiler keeps the branches of
// the plain form.
inline float Clamp01(float v) {
#if defined(__SSE2__)
    // maxss answers its second operand when either is NaN, so NaN gives 0.
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_setzero_ps()), _mm_set_ss(1.0f)));
#else
    v = v > 0.0f ? v : 0.0f;
    return v < 1.0f ? v : 1.0f;
#endif
}

// A float sample as a 16-bit code: clamped, then v * 65535 + 0.5 truncated,
// in that order and single precision.
inline uint16_t FloatCode16(float v) { return static_cast<uint16_t>(Clamp01(v) * 65535.0f + 0.5f); }

// FloatCode16 of each sample, a vector at a time; every code as FloatCode16
// gives it.
void FloatsToCodes16(const float* samples, std::size_t count, uint16_t* codes);
