#pragma once
// This importer's knowledge, not the host ABI's: the identifiers of the
// controls in its settings dialog, as its layout script names them, and the
// items of its popups. A host that drives or reads the dialog finds them
// here and nowhere else.

namespace hostlib::importer::control {

inline constexpr const char kPreset[] = "pmPreset";
inline constexpr const char kUnits[] = "pmUnits";
inline constexpr const char kInputBlack[] = "enInputBlackPoint";
inline constexpr const char kInputWhite[] = "enInputWhitePoint";
inline constexpr const char kConvertedBlack[] = "enConvBlackPoint";
inline constexpr const char kConvertedWhite[] = "enConvWhitePoint";
inline constexpr const char kGamma[] = "enGamma";
inline constexpr const char kRolloff[] = "enHighlightRolloff";
inline constexpr const char kLogConversion[] = "cbLogConversion";

// The Preset popup's presets by their item names (hostlib::dialog::ItemName),
// and the Units popup's items in its order, by the names the host gives them.
inline constexpr const char* kPresets[] = {"standard", "video", "full-range", "over-range"};
inline constexpr const char* kUnitsItems[] = {"8bpc", "16bpc", "decimal"};

// The kind of control the host takes each for.
enum class Kind { Popup, NumberEdit, Checkbox };
struct Named {
    const char* identifier;
    Kind kind;
};
inline constexpr Named kAll[] = {
    {kPreset, Kind::Popup},           {kUnits, Kind::Popup},
    {kInputBlack, Kind::NumberEdit},  {kInputWhite, Kind::NumberEdit},
    {kConvertedBlack, Kind::NumberEdit}, {kConvertedWhite, Kind::NumberEdit},
    {kGamma, Kind::NumberEdit},       {kRolloff, Kind::NumberEdit},
    {kLogConversion, Kind::Checkbox},
};

} // namespace hostlib::importer::control
