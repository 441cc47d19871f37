#pragma once
// This importer's knowledge, not the host ABI's: what its settings dialog
// makes of a record (the preset it matches, the converted points in the
// dialog's units) and the record a preset makes, learnt by running the
// dialog on a copy of the record, never stored.

#include "hostlib/Plugin.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostlib::importer {

// What the dialog shows for a record.
struct DialogView {
    std::string preset;
    std::string units;
    std::string convertedBlack;
    std::string convertedWhite;
};

// The dialog's answers for one command, each asked once: records differ
// little within a run (a shot's frames share one). Safe to ask from several
// threads at once.
class DialogAnswers {
public:
    // Held weakly: the command that loaded the importer decides how long it
    // stays; once it is gone, nothing more is learnt.
    explicit DialogAnswers(std::weak_ptr<const Plugin> importer) : importer_(std::move(importer)) {}

    // nullopt when the dialog cannot show the record.
    std::optional<DialogView> ViewOf(const std::vector<uint8_t>& record);
    // The record with the preset (by its name in the dialog) put in whole,
    // as choosing it anew and pressing OK does; nullopt when the dialog
    // refuses either.
    std::optional<std::vector<uint8_t>> RecordWithPreset(const std::vector<uint8_t>& record,
                                                         const std::string& preset);

private:
    std::weak_ptr<const Plugin> importer_;
    std::mutex viewsMutex_;
    std::map<std::string, std::optional<DialogView>> views_;  // by the record's bytes
    std::mutex presetsMutex_;
    std::map<std::pair<std::string, std::string>, std::optional<std::vector<uint8_t>>> presets_;  // by bytes, preset
};

} // namespace hostlib::importer
