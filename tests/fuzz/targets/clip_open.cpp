// File bytes -> open (39), clip description (37), frame size (45), time code
// (52) and pixel formats (27), with and without the clip's record.
#include "ClipDrive.h"
#include "FuzzHost.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhost::DriveOptions options;
    options.frames = false;
    fuzzhost::AbortOnFaults(fuzzhost::DriveClip(fuzzhost::Importer(), {data, size}, options));
    return 0;
}
