#include "SettingsText.h"

#include "hostlib/importer/SettingsRecord.h"

#include <fmt/core.h>

using hostlib::importer::DialogAnswers;
using hostlib::importer::ReadSettingsRecord;

std::string PresetNameOf(DialogAnswers& answers, const std::vector<uint8_t>& record) {
    if (!ReadSettingsRecord(record)) return "";
    const auto view = answers.ViewOf(record);
    return view ? view->preset : "";
}

std::string SettingsName(DialogAnswers& answers, const std::vector<uint8_t>& record) {
    std::string name = PresetNameOf(answers, record);
    return name.empty() ? DescribeSettings(answers, record) : name;
}

std::string DescribeSettings(DialogAnswers& answers, const std::vector<uint8_t>& record) {
    const auto rec = ReadSettingsRecord(record);
    if (!rec) return fmt::format("a version-{} record of {} bytes", record.size() >= 4 ? record[0] : 0, record.size());
    // The converted points as the dialog shows them, in its units.
    const auto view = answers.ViewOf(record);
    const std::string output = view ? fmt::format("{}..{} in {}", view->convertedBlack, view->convertedWhite, view->units)
                                    : fmt::format("{:.4f}..{:.4f} of full scale", rec->convertedBlackPoint,
                                                  rec->convertedWhitePoint);
    return fmt::format("{}input {}..{}, output {}, gamma {:.4g}, rolloff {}, log {}, max code {}",
                       view ? view->preset + ": " : "", rec->inputBlackPoint, rec->inputWhitePoint, output, rec->gamma,
                       rec->highlightRolloff, rec->logConversion ? "on" : "off", rec->maxCodeValue);
}

Json SettingsToJson(DialogAnswers& answers, const std::vector<uint8_t>& record) {
    const auto rec = ReadSettingsRecord(record);
    if (!rec) return Json{{"bytes", record.size()}};
    // Floats widened to double, as the values are; a NaN or infinity prints as null.
    return Json{{"preset", JsonText(PresetNameOf(answers, record))},
                {"version", rec->version},
                {"inputBlackPoint", rec->inputBlackPoint},
                {"inputWhitePoint", rec->inputWhitePoint},
                {"convertedBlackPoint", static_cast<double>(rec->convertedBlackPoint)},
                {"convertedWhitePoint", static_cast<double>(rec->convertedWhitePoint)},
                {"gamma", static_cast<double>(rec->gamma)},
                {"highlightRolloff", rec->highlightRolloff},
                {"logConversion", rec->logConversion != 0},
                {"fileFormat", rec->fileFormat},
                {"units", rec->units},
                {"maxCodeValue", rec->maxCodeValue}};
}

std::string SettingsWarning(const std::vector<uint8_t>& record) {
    const auto rec = ReadSettingsRecord(record);
    if (!rec || rec->inputBlackPoint < rec->inputWhitePoint) return {};
    return fmt::format("input black {} is not below input white {}: every frame converts to {}", rec->inputBlackPoint,
                       rec->inputWhitePoint,
                       rec->inputBlackPoint == rec->inputWhitePoint ? "a hard threshold" : "flat black");
}
