#pragma once
#include "ClipReport.h"
#include "ModuleHost.h"
#include "hostlib/ClipSession.h"
#include "hostlib/FrameStore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pyhost {

// One clip as the module reads it: described as `importhost info` describes
// it, then its frames requested through sessions of its own, one per reading
// thread, so several threads read one clip at once. Nothing is stored.
class ClipReader {
public:
    // settingsPath as for hostlib::OpenClipSession. Throws FileError for a
    // file that cannot be read, HostError for one the importer cannot open or
    // decode, or whose stored settings are damaged.
    explicit ClipReader(std::string path, std::string settingsPath = {});
    ~ClipReader();
    ClipReader(const ClipReader&) = delete;
    ClipReader& operator=(const ClipReader&) = delete;

    const std::string& Path() const { return path_; }
    // What info tells of the clip without decoding its frame; the record as
    // the importer completed it.
    std::shared_ptr<const ClipReport> Report() const;
    // The same with the frame decoded, as `info` reports it (damaged data
    // shows), asked once.
    std::shared_ptr<const ClipReport> FullReport() const;

    // The clip's record for a read: its own, or with a preset and fields
    // ("input-black=95") put in through the importer's dialog, as the batch
    // settings command does, for this read only. HostError without a code
    // for values the dialog refuses, UsageError for unknown fields.
    std::vector<uint8_t> RecordFor(const std::string& preset, const std::vector<std::string>& sets) const;
    // Selector 27's layouts under a record, preferred first.
    std::vector<uint32_t> Offered(const std::vector<uint8_t>& record);
    // The frame in a layout (none: the first offered) under a record; call
    // without the interpreter's lock. HostError for a damaged frame.
    hostlib::FramePtr Frame(std::optional<uint32_t> layout, const std::vector<uint8_t>& record);

    // After the settings were stored: describes the clip again.
    void Reload();
    // Closes the sessions kept for reading; a later read opens one again.
    void Close();
    // True the first time only: what is said once for the clip.
    bool FirstToSay() { return !said_.exchange(true); }

private:
    std::unique_ptr<hostlib::ClipSession> Borrow();
    void GiveBack(std::unique_ptr<hostlib::ClipSession> session);
    std::shared_ptr<const ClipReport> Inspect(bool decodeFrame) const;

    std::string path_;
    std::string settingsPath_;
    mutable std::mutex mutex_;
    std::shared_ptr<const ClipReport> report_;
    mutable std::shared_ptr<const ClipReport> fullReport_;
    std::vector<std::unique_ptr<hostlib::ClipSession>> idle_;
    std::atomic<bool> said_{false};
};

} // namespace pyhost
