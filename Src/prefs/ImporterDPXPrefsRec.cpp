/*
 * Builds, compares and converts clip conversion records. ApplyPreset scales a preset row's input
 * points to the clip's largest code value, while MatchPreset compares a record with the rows as
 * they are stored. The last two functions translate converted points to and from display units and
 * clamp on the stored side.
 */
#include "prefs/ImporterDPXPrefsRec.h"

#include <limits>
#include <stdexcept>

const ImporterDPXPrefsRec& PresetRow(int row) {
    if (row < 0 || row >= kPresetCount) throw std::out_of_range("preset row");
    return kPresets[static_cast<std::size_t>(row)].values;
}

uint32_t MaxCodeValueForDepth(int32_t bitDepth) {
    // Depth 10 shifts by 9 and gives 1024 - 1 = 1023. Depth 32 shifts the 2 out of the word, and 0
    // - 1 wraps to 0xFFFFFFFF.
    const uint32_t shift = (static_cast<uint32_t>(bitDepth) - 1u) & 31u;
    return (2u << shift) - 1u;
}

ImporterDPXPrefsRec MakeDefaultPrefs(int32_t bitDepth) {
    ImporterDPXPrefsRec rec = kDefaultPrefs;
    rec.maxCodeValue = MaxCodeValueForDepth(bitDepth);
    rec.inputWhitePoint = static_cast<uint16_t>(rec.maxCodeValue & 0xFFFFu);
    return rec;
}

bool SameConversion(const ImporterDPXPrefsRec& a, const ImporterDPXPrefsRec& b) {
    return a.inputBlackPoint == b.inputBlackPoint && a.inputWhitePoint == b.inputWhitePoint &&
           a.convertedBlackPoint == b.convertedBlackPoint &&
           a.convertedWhitePoint == b.convertedWhitePoint && a.gamma == b.gamma &&
           a.highlightRolloff == b.highlightRolloff && a.logConversion == b.logConversion;
}

void ApplyPreset(ImporterDPXPrefsRec& rec, int row) {
    const ImporterDPXPrefsRec& preset = PresetRow(row);
    // These three values belong to the clip, so they are saved before the preset overwrites the
    // whole record.
    const uint8_t fileFormat = rec.fileFormat != 0 ? 1 : 0;
    const uint32_t units = rec.units;
    const uint32_t maxCode = rec.maxCodeValue;

    rec = preset;
    rec.fileFormat = fileFormat;
    rec.units = units;
    rec.maxCodeValue = maxCode;

    // Unsigned 32-bit on purpose: the stored records were made that way.
    rec.inputBlackPoint = static_cast<uint16_t>(uint32_t{rec.inputBlackPoint} * maxCode / 1023u);
    // The division truncates: with maxCode 255, 685 * 255 / 1023 gives 170. A maxCode of 0 turns
    // both points into 0.
    rec.inputWhitePoint = static_cast<uint16_t>(uint32_t{rec.inputWhitePoint} * maxCode / 1023u);
}

std::optional<int> MatchPreset(const ImporterDPXPrefsRec& rec) {
    for (int row = 0; row < kPresetCount; ++row) {
        if (SameConversion(rec, PresetRow(row))) return row;
    }
    return std::nullopt;
}

namespace {

float ClampUnit(float v) {
    // NaN fails both comparisons and is returned unchanged.
    if (v > 1.0f) return 1.0f;
    if (v < 0.0f) return 0.0f;
    return v;
}

} // namespace

double ShowConvertedPoint(float stored, uint32_t units) {
    const float shown = ClampUnit(stored) * static_cast<float>(units);
    return static_cast<double>(shown);
}

float StoreConvertedPoint(double shown, uint32_t units) {
    // Narrowing a double outside the float range is undefined; such a value
    // stores as full scale or zero anyway.
    const double limit = std::numeric_limits<float>::max();
    if (shown > limit) shown = limit;
    if (shown < -limit) shown = -limit;
    const float quotient = static_cast<float>(shown) / static_cast<float>(units);
    return ClampUnit(quotient);
}
