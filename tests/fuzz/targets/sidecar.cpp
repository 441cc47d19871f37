// Sidecar bytes -> the host's sidecar reader and a clip session over it:
// a record loads whole or not at all, a record the importer refuses is
// damaged, and whatever loads drives the clip through the entry point.
#include "ClipDrive.h"
#include "FuzzHost.h"
#include "SeedClips.h"

#include "hostlib/importer/ClipOpening.h"
#include "hostlib/SettingsSidecar.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto clips = fuzzhost::SmallClips();
    static fuzzhost::MemoryFile clipFile;
    static fuzzhost::MemoryFile sidecar;
    static bool assigned = false;
    if (!assigned) {
        clipFile.Assign(clips.front());
        assigned = true;
    }
    sidecar.Assign({data, size});

    std::vector<uint8_t> loaded;
    std::string error;
    const auto state = hostlib::LoadSidecar(sidecar.Path(), loaded, error);
    if (state == hostlib::SidecarState::Loaded && loaded != std::vector<uint8_t>(data, data + size))
        Fail("the sidecar loaded other bytes than the file holds");
    if (state != hostlib::SidecarState::Loaded && error.empty()) Fail("a sidecar not loaded without a reason");

    const auto session = hostlib::importer::OpenClipSession(fuzzhost::Importer(), clipFile.Path(), sidecar.Path());
    if (session.openResult != 0) Fail("the clip did not open: " + std::to_string(session.openResult));
    using S = hostlib::ClipSession::Settings;
    const bool refused = session.clipInfoResult == 37;
    if (state == hostlib::SidecarState::Loaded && (session.settings == S::Damaged) != refused)
        Fail("a loaded record is damaged exactly when the importer refuses it");
    if (state == hostlib::SidecarState::Unreadable && session.settings != S::Damaged)
        Fail("an unreadable sidecar is a damaged record");

    if (state == hostlib::SidecarState::Loaded) {
        fuzzhost::DriveOptions options;
        options.storedRecord = loaded;
        fuzzhost::AbortOnFaults(fuzzhost::DriveClip(fuzzhost::Importer(), clips.front(), options));
    }
    return 0;
}
