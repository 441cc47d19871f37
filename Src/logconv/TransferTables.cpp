#include "logconv/TransferTables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <math.h>

namespace {

// All single precision; the order of operations below is what makes tables
// match entry for entry, so keep it.
constexpr float kDensityStep = 0.002f;  // printing density per 10-bit code value
constexpr float kNegativeGamma = 0.6f;
constexpr float kBase = 10.0f;
constexpr float kRolloffCarry = 0.75f;  // share of the last curve step carried into the rolloff
constexpr int64_t kCodesPerRolloff = 5;
constexpr int64_t kMinKnee = 2;
constexpr int64_t kTenBitTop = 1023;

// The curve's step and rolloff are 10-bit code units: at other depths they
// span the same share of the range, so a clip means the same picture at
// every depth. A non-zero rolloff keeps at least one code, or an 8-bit clip
// would lose a small one altogether.
int64_t ScaledCodes(int64_t tenBitCodes, int64_t maxCode) {
    if (tenBitCodes <= 0) return tenBitCodes;
    // Past any record's 5 x 65535, and small enough that the product below
    // stays in 64 bits whatever maxCode a damaged record holds.
    tenBitCodes = std::min<int64_t>(tenBitCodes, int64_t{1} << 28);
    const int64_t scaled = (2 * tenBitCodes * maxCode + kTenBitTop) / (2 * kTenBitTop);  // rounded
    return std::max<int64_t>(scaled, 1);
}

// A float level as the table keeps it: finite always, NaN as the black level
// (or 0 when that is no number either).
float FiniteLevel(float v, float black) {
    constexpr float top = std::numeric_limits<float>::max();
    if (std::isnan(v)) return std::isnan(black) ? 0.0f : std::clamp(black, -top, top);
    return std::clamp(v, -top, top);
}

// The table as consecutive runs of codes: black [0, lo), curve [lo, curveEnd),
// rolloff [curveStop, rolloffStop), white [rolloffStop, end). Every entry is a
// function of its code alone, so any range of codes can be built on its own.
// Codes run in 64 bits: maxCode may be as large as 2^32 - 1 in a damaged
// record, and lo, hi and the knee may lie anywhere relative to the storage.
class Shape {
public:
    Shape(int32_t lo, float B, int32_t hi, float W, uint32_t maxCode, float gamma, int32_t rolloff, bool log,
          bool extend)
        : lo_(lo), hi_(hi), end_(int64_t{maxCode} + 1), B_(B), W_(W), R_(W - B), s_(1.0f / gamma), log_(log) {
        if (!log) {
            curveEnd_ = extend ? end_ : hi_;
            curveStop_ = lo_ < curveEnd_ ? curveEnd_ : lo_;
            rolloffStop_ = curveStop_;
            return;
        }
        const int64_t scale = std::max<int64_t>(maxCode, 1);
        step_ = (kDensityStep * static_cast<float>(kTenBitTop)) / static_cast<float>(scale);
        int64_t roll = ScaledCodes(rolloff, scale);
        const int64_t k = (extend && rolloff == 0) ? end_ : hi_ - roll;
        if (k < kMinKnee)
            roll = 0;
        g_ = R_ / (1.0f - Exposure(lo_));
        o_ = (g_ - R_) - B_;
        curveEnd_ = k;
        curveStop_ = lo_ < k ? k : lo_;
        rolloffStop_ = curveStop_;
        if (roll <= 0)
            return;

        // The last two curve values, whether or not the storage holds them.
        const float cur = lo_ < k ? Curve(k - 1) : 0.0f;
        const float prev = lo_ < k - 1 ? Curve(k - 2) : 0.0f;
        const int64_t e = std::min<int64_t>(k + ScaledCodes(kCodesPerRolloff * rolloff, scale), maxCode);
        const float d = cur - prev;
        knee_ = k;
        A_ = d + cur;
        span_ = static_cast<float>(e - k);
        w_ = (d * kRolloffCarry) * span_;
        // Cubic in u = 0..1: starts one curve step past the knee at the carried slope, ends flat on white.
        C2_ = ((3.0f * W_) - (3.0f * A_)) - (2.0f * w_);
        C3_ = ((2.0f * A_) - (2.0f * W_)) + w_;
        rolloffStop_ = std::max(curveStop_, std::min(end_, e));
    }

    int64_t End() const { return end_; }
    float Black() const { return B_; }

    // Calls put(code, value) for every code of [first, last) below end.
    template <class Put>
    void Visit(int64_t first, int64_t last, Put&& put) const {
        last = std::min(last, end_);
        auto run = [&](int64_t from, int64_t to, auto&& value) {
            for (int64_t c = std::max(from, first), stop = std::min(to, last); c < stop; ++c)
                put(c, value(c));
        };
        run(0, lo_, [this](int64_t) { return B_; });
        run(lo_, curveEnd_, [this](int64_t c) { return Curve(c); });
        run(curveStop_, rolloffStop_, [this](int64_t c) { return Rolloff(c); });
        run(rolloffStop_, end_, [this](int64_t) { return W_; });
    }

    float ValueAt(int64_t c) const {
        if (c < lo_)
            return B_;
        if (c < curveEnd_)
            return Curve(c);
        if (c < rolloffStop_)
            return Rolloff(c);
        return W_;
    }

private:
    float Exposure(int64_t c) const {
        return powf(powf(kBase, (static_cast<float>(c - hi_) * step_) / kNegativeGamma), s_);
    }

    float Curve(int64_t c) const {
        if (log_)
            return Exposure(c) * g_ - o_;
        float t = static_cast<float>(c - lo_) / static_cast<float>(hi_ - lo_);
        if (!(t > 0.0f))
            t = 0.0f;
        return powf(t, s_) * R_ + B_;
    }

    float Rolloff(int64_t c) const {
        const float u = static_cast<float>(c - knee_) / span_;
        float E = ((u * C3_ + C2_) * u + w_) * u + A_;
        if (E > W_)
            E = W_;
        return E;
    }

    int64_t lo_, hi_, end_;
    float B_, W_, R_, s_;
    float step_ = kDensityStep;
    bool log_;
    float g_ = 0.0f, o_ = 0.0f;
    int64_t curveEnd_ = 0, curveStop_ = 0, rolloffStop_ = 0;
    int64_t knee_ = 0;
    float A_ = 0.0f, span_ = 0.0f, w_ = 0.0f, C2_ = 0.0f, C3_ = 0.0f;
};

template <class Entry, class Store>
void BuildRange(Entry* table, uint32_t entries, uint32_t first, uint32_t last, const Shape& shape, Store store) {
    if (table == nullptr)
        return;
    const int64_t stop = std::min<int64_t>(last, entries);
    if (first >= stop)
        return;
    shape.Visit(first, stop, [&](int64_t c, float v) { table[c] = store(v, shape.Black()); });
    // Codes of the bit depth past maxCode repeat the entry at maxCode.
    const int64_t tail = std::max<int64_t>(first, shape.End());
    if (tail < stop) {
        const Entry last = store(shape.ValueAt(shape.End() - 1), shape.Black());
        std::fill(table + tail, table + stop, last);
    }
}


} // namespace

uint8_t StoreByteLevel(float v) {
    const float x = v + 0.5f;
    int32_t i;
    if (std::isnan(x))
        i = 0;
    else if (x >= 2147483648.0f)
        i = std::numeric_limits<int32_t>::max();
    else if (x < -2147483648.0f)
        i = std::numeric_limits<int32_t>::min();
    else
        i = static_cast<int32_t>(x);
    return static_cast<uint8_t>(static_cast<uint32_t>(i));
}

void BuildByteTransferTable(uint8_t* table, uint32_t entries, uint32_t first, uint32_t last, int32_t lo, float B,
                            int32_t hi, float W, uint32_t maxCode, float gamma, int32_t rolloff, bool log) {
    BuildRange(table, entries, first, last, Shape(lo, B, hi, W, maxCode, gamma, rolloff, log, false),
               [](float v, float) { return StoreByteLevel(v); });
}

void BuildFloatTransferTable(float* table, uint32_t entries, uint32_t first, uint32_t last, int32_t lo, float B,
                             int32_t hi, float W, uint32_t maxCode, float gamma, int32_t rolloff, bool log) {
    BuildRange(table, entries, first, last, Shape(lo, B, hi, W, maxCode, gamma, rolloff, log, true),
               FiniteLevel);
}
