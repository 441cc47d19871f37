#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

// The per-clip conversion settings. The host stores these 32 bytes with the
// clip and hands them back in later runs, so the layout never changes.
struct ImporterDPXPrefsRec {
    int32_t version;
    uint16_t inputBlackPoint;
    uint16_t inputWhitePoint;
    float convertedBlackPoint;
    float convertedWhitePoint;
    float gamma;
    uint16_t highlightRolloff;
    uint8_t logConversion;
    uint8_t fileFormat;
    uint32_t units;
    uint32_t maxCodeValue;  // 0: the clip's range is not set yet
};

static_assert(sizeof(ImporterDPXPrefsRec) == 32);
static_assert(std::is_trivially_copyable_v<ImporterDPXPrefsRec>);
static_assert(std::is_standard_layout_v<ImporterDPXPrefsRec>);
static_assert(offsetof(ImporterDPXPrefsRec, inputBlackPoint) == 4);
static_assert(offsetof(ImporterDPXPrefsRec, inputWhitePoint) == 6);
static_assert(offsetof(ImporterDPXPrefsRec, convertedBlackPoint) == 8);
static_assert(offsetof(ImporterDPXPrefsRec, convertedWhitePoint) == 12);
static_assert(offsetof(ImporterDPXPrefsRec, gamma) == 16);
static_assert(offsetof(ImporterDPXPrefsRec, highlightRolloff) == 20);
static_assert(offsetof(ImporterDPXPrefsRec, logConversion) == 22);
static_assert(offsetof(ImporterDPXPrefsRec, fileFormat) == 23);
static_assert(offsetof(ImporterDPXPrefsRec, units) == 24);
static_assert(offsetof(ImporterDPXPrefsRec, maxCodeValue) == 28);

inline constexpr int32_t kPrefsVersion = 3;
inline constexpr uint32_t kPrefsRecordSize = sizeof(ImporterDPXPrefsRec);

// fileFormat as clip description stores it for a new record.
inline constexpr uint8_t kFileFormatDPX = 0;
inline constexpr uint8_t kFileFormatCineon = 1;

// Stored before the clip's range is known; clip description completes it.
inline constexpr ImporterDPXPrefsRec kDefaultPrefs{
    kPrefsVersion, 0, 1023, 0.0f, 1.0f, 1.0f, 0, 0, kFileFormatDPX, 255, 0};

// --- presets --------------------------------------------------------------

struct PrefsPreset {
    int popupIndex;        // item of the dialog's preset popup
    const char* labelKey;  // localisation key
    ImporterDPXPrefsRec values;  // input points on the 10-bit scale
};

inline constexpr int kPresetCount = 4;

inline constexpr std::array<PrefsPreset, kPresetCount> kPresets{{
    {2, "$$$/TarnelUI/ImporterDPXPrefs/Standard=Standard",
     {kPrefsVersion, 95, 685, 0.0f, 1.0f, std::bit_cast<float>(0x3FD9999Au), 20, 1, 0, 0, 0}},
    {3, "$$$/TarnelUI/ImporterDPXPrefs/Video=Video",
     {kPrefsVersion, 95, 685, std::bit_cast<float>(0x3D808081u), std::bit_cast<float>(0x3F6BEBECu),
      std::bit_cast<float>(0x3FD9999Au), 20, 1, 0, 0, 0}},
    {4, "$$$/TarnelUI/ImporterDPXPrefs/FullRange=Full Range",
     {kPrefsVersion, 0, 1023, 0.0f, 1.0f, 1.0f, 0, 0, 0, 0, 0}},
    {5, "$$$/TarnelUI/ImporterDPXPrefs/OverRange=Over Range",
     {kPrefsVersion, 95, 685, 0.0f, 1.0f, std::bit_cast<float>(0x3FD9999Au), 0, 1, 0, 0, 0}},
}};

// The popup item shown when a record equals no preset, and the empty item
// that separates it from the presets.
inline constexpr int kCustomPopupIndex = 0;
inline constexpr int kSeparatorPopupIndex = 1;
inline constexpr const char* kCustomLabelKey = "$$$/TarnelUI/ImporterDPXPrefs/Custom=Custom";

// Row 0 .. kPresetCount-1 of the preset table; out-of-range rows are a
// broken contract and throw std::out_of_range.
const ImporterDPXPrefsRec& PresetRow(int row);

// --- display units --------------------------------------------------------

struct PrefsUnits {
    int popupIndex;
    const char* labelKey;
    uint32_t units;
};

// A popup item of no row counts as the last row (decimal).
inline constexpr int kUnitsCount = 3;

inline constexpr std::array<PrefsUnits, kUnitsCount> kUnits{{
    {0, "$$$/TarnelUI/ImporterDPXPrefs/8bpc=8-bpc (0-255)", 255},
    {1, "$$$/TarnelUI/ImporterDPXPrefs/16bpc=16-bpc (0-65536)", 65536},
    {2, "$$$/TarnelUI/ImporterDPXPrefs/Decimal=Decimal (0.0-1.0)", 1},
}};

// --- operations -----------------------------------------------------------

// Largest code value of a clip: (2 << ((bitDepth - 1) mod 32)) - 1 in unsigned
// 32-bit arithmetic, so every depth byte, 0 and negative ones included, gives
// a defined value (0xFFFFFFFF for 0).
uint32_t MaxCodeValueForDepth(int32_t bitDepth);

// The default record with maxCodeValue and inputWhitePoint set to the clip's
// largest code value.
ImporterDPXPrefsRec MakeDefaultPrefs(int32_t bitDepth);

// Equality of the seven conversion fields; floats compare as floats.
bool SameConversion(const ImporterDPXPrefsRec& a, const ImporterDPXPrefsRec& b);

// Puts preset row 0..3 into the record, keeping its fileFormat (as 0 or 1),
// units and maxCodeValue, and rescales the input points to maxCodeValue.
void ApplyPreset(ImporterDPXPrefsRec& rec, int row);

// The first preset row whose conversion fields equal the record's, compared
// with the table's 10-bit input points.
std::optional<int> MatchPreset(const ImporterDPXPrefsRec& rec);

// Converted points between the stored fraction and the dialog's units.
double ShowConvertedPoint(float stored, uint32_t units);
float StoreConvertedPoint(double shown, uint32_t units);
