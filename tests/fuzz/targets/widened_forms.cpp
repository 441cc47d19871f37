// Parameter bytes -> a clip of any form the generic rows widen (see
// WidenedForms.h), decoded in all four layouts into host frames with 0, 1, 3
// or 16 bytes of row padding, 0 to 7 bytes off alignment, in memory that
// ends at the frame's last byte; each frame checked as frame_request checks.
#include "ClipDrive.h"
#include "FuzzHost.h"
#include "WidenedForms.h"

#include "hostlib/FrameStore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzhost::WidenedForm form = fuzzhost::MakeWidenedForm({data, size});
    auto& store = hostlib::FrameStore::Get();
    store.SetGeometry(form.geometry);
    const fuzzhost::DriveReport report = fuzzhost::DriveClip(fuzzhost::Importer(), form.file, {});
    store.SetGeometry(std::nullopt);
    fuzzhost::AbortOnFaults(report);
    return 0;
}
