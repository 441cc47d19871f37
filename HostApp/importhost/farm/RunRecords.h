#pragma once
#include "JobFiles.h"
#include "hostlib/SettingsSidecar.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// A settings record a farm task was submitted with.
using HeldRecord = farm::RecordAtSubmission;

// "SHA256:PATH" or "none:PATH", as the job's script passes them to convert.
std::optional<HeldRecord> ParseHeldRecord(const std::string& text, std::string& error);
std::string HeldRecordText(const HeldRecord& record);

// The settings files of one convert run, each read once before its first
// frame: every frame converts with the record as it was then, so a save
// during the run changes none of them. A farm task's records are also held
// to what was submitted: the bytes checked are the bytes converted with.
class RunRecords {
public:
    // held empty: nothing to hold the records to.
    RunRecords(const std::vector<std::string>& paths, const std::vector<HeldRecord>& held);

    // The file as read at the start; null for a path the run did not read.
    const hostlib::StoredSettings* Of(const std::string& path) const;
    // Why a frame reading path is not converted; empty when it may be.
    std::string Refusal(const std::string& path) const;
    // The files that no longer hold the record the run read.
    std::vector<std::string> ChangedSinceRead() const;

private:
    std::map<std::string, hostlib::StoredSettings> read_;
    std::map<std::string, std::string> refusals_;
};
