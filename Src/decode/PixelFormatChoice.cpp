#include "decode/PixelFormatChoice.h"

#include "prefs/ImporterDPXPrefsRec.h"
#include "prefs/PassThrough.h"
#include "protocol/HostRecords.h"
#include "protocol/HostServices.h"
#include "protocol/PixelFormats.h"
#include "protocol/ResultCodes.h"

#include <cstring>

int32_t ChoosePixelFormat(const ClipFacts& clip, int32_t index, void* request, const void* stdParams) {
    using hostrec::pixelformat::layout;
    // A block too small for a record is not read: the clip's defaults answer.
    ImporterDPXPrefsRec prefs = MakeDefaultPrefs(clip.bitDepth);
    if (const void* r = hostrec::Get(request, hostrec::pixelformat::prefs);
        r && hostsvc::BlockHolds(stdParams, r, sizeof prefs))
        std::memcpy(&prefs, r, sizeof prefs);

    if (IsPassThrough(prefs, clip.bitDepth, clip.packed)) {
        // Only 10 and 16 bits have a layout that holds the samples as they are.
        if (clip.bitDepth != 10 && clip.bitDepth != 16) return RES_UNSUPPORTED;
        hostrec::Put(request, layout, clip.bitDepth == 10 ? PIXFMT_RGB10 : PIXFMT_BGRA15U);
        return index == 0 ? RES_OK : RES_NO_MORE_ENTRIES;
    }
    if (index == 0) {
        hostrec::Put(request, layout, PIXFMT_BGRA8U);
        return RES_OK;
    }
    if (index == 1) {
        hostrec::Put(request, layout, PIXFMT_BGRA32F);
        return RES_OK;
    }
    return RES_NO_MORE_ENTRIES;
}
