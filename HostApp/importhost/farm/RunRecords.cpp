#include "RunRecords.h"

#include "RecordHash.h"

#include <algorithm>
#include <fmt/core.h>

namespace {

constexpr const char* kNone = "none";

bool IsSha256(const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Why the record read differs from the one submitted; empty when it does not.
std::string Mismatch(const std::string& path, const hostlib::StoredSettings& read, const std::string& submitted) {
    const bool there = read.state != hostlib::SidecarState::Missing;
    if (submitted.empty() && !there) return {};
    // A file that cannot be read is refused when it is converted, for its own reason.
    if (read.state == hostlib::SidecarState::Unreadable) return {};
    if (!submitted.empty() && there && farm::HashBytes(read.bytes) == submitted) return {};
    return fmt::format("its settings record {} {} since the job was submitted; not converted with it", path,
                       !there ? "was removed" : submitted.empty() ? "was made" : "changed");
}

} // namespace

std::optional<HeldRecord> ParseHeldRecord(const std::string& text, std::string& error) {
    const auto colon = text.find(':');
    const std::string hash = colon == std::string::npos ? text : text.substr(0, colon);
    if (colon == std::string::npos || colon + 1 == text.size() || (hash != kNone && !IsSha256(hash))) {
        error = "--held-record takes SHA256:PATH or none:PATH, not " + text;
        return std::nullopt;
    }
    return HeldRecord{text.substr(colon + 1), hash == kNone ? std::string() : hash};
}

std::string HeldRecordText(const HeldRecord& record) {
    return (record.sha256.empty() ? std::string(kNone) : record.sha256) + ":" + record.path;
}

RunRecords::RunRecords(const std::vector<std::string>& paths, const std::vector<HeldRecord>& held) {
    for (const std::string& path : paths)
        if (!read_.count(path)) read_.emplace(path, hostlib::ReadStoredSettings(path));
    if (held.empty()) return;
    for (const auto& entry : read_) {
        const std::string& path = entry.first;
        const hostlib::StoredSettings& read = entry.second;
        const auto it = std::find_if(held.begin(), held.end(), [&](const HeldRecord& h) { return h.path == path; });
        // A frame that gained a record of its own since submission would convert with it.
        std::string why = it == held.end()
                              ? fmt::format("its settings record {} was not known when the job was submitted; not "
                                            "converted with it",
                                            path)
                              : Mismatch(path, read, it->sha256);
        if (!why.empty()) refusals_.emplace(path, std::move(why));
    }
}

const hostlib::StoredSettings* RunRecords::Of(const std::string& path) const {
    const auto it = read_.find(path);
    return it == read_.end() ? nullptr : &it->second;
}

std::string RunRecords::Refusal(const std::string& path) const {
    const auto it = refusals_.find(path);
    return it == refusals_.end() ? std::string() : it->second;
}

std::vector<std::string> RunRecords::ChangedSinceRead() const {
    std::vector<std::string> changed;
    for (const auto& [path, read] : read_)
        if (!read.SameRecord(hostlib::ReadStoredSettings(path))) changed.push_back(path);
    return changed;
}
