// Record bytes -> how importhost shows a settings record: the preset it
// matches (the importer's dialog asked on a copy), its name, its
// description and its JSON, for records of any length and content.
#include "FuzzHost.h"

#include "SettingsText.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The fuzz run is one command: its answers last as long as the importer.
hostlib::importer::DialogAnswers& Answers() {
    static hostlib::importer::DialogAnswers answers(fuzzhost::Importer());
    return answers;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> record(data, data + std::min<size_t>(size, 64));
    const std::string preset = PresetNameOf(Answers(), record);
    const std::string name = SettingsName(Answers(), record);
    if (name.empty() || DescribeSettings(Answers(), record).empty()) {
        std::fprintf(stderr, "a record of %zu bytes shown as nothing\n", record.size());
        std::abort();
    }
    if (!nlohmann::json::accept(JsonLine(SettingsToJson(Answers(), record)))) {
        std::fprintf(stderr, "the settings JSON does not parse\n");
        std::abort();
    }
    for (const auto& alert : fuzzhost::TakeAlerts()) {
        std::fprintf(stderr, "alert: %s\n", alert.c_str());
        std::abort();
    }
    return 0;
}
