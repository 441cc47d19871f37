// File bytes -> open, clip description, then a frame (47) in each of the
// four layouts with the clip's record and without one, each frame checked for
// unwritten pixels and written row padding.
#include "ClipDrive.h"
#include "FuzzHost.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhost::AbortOnFaults(fuzzhost::DriveClip(fuzzhost::Importer(), {data, size}, {}));
    return 0;
}
