// A settings block of 0 to 40 bytes as the record a host stored with a clip:
// clip description (37) with it, then pixel formats (27), frames (47) in
// every layout and the defaults (38) on the block clip description leaves.
//
// Input: one byte choosing the clip, one byte for the block size (mod 41),
// then the block's bytes (zero past the input).
#include "ClipDrive.h"
#include "FuzzHost.h"
#include "SeedClips.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const auto clips = fuzzhost::SmallClips();
    const auto& clip = clips[data[0] % clips.size()];
    std::vector<uint8_t> block(data[1] % 41, 0);
    std::copy_n(data + 2, std::min(block.size(), size - 2), block.begin());

    fuzzhost::DriveOptions options;
    options.storedRecord = std::move(block);
    options.settingsDefaults = true;
    fuzzhost::AbortOnFaults(fuzzhost::DriveClip(fuzzhost::Importer(), clip, options));
    return 0;
}
