#include "decode/PixelFormatChoice.h"

#include "prefs/ImporterDPXPrefsRec.h"
#include "prefs/PassThrough.h"
#include "protocol/HostRecords.h"
#include "protocol/PixelFormats.h"
#include "protocol/ResultCodes.h"

#include <cstring>

int32_t ChoosePixelFormat(const ClipFacts& clip, int32_t index, void* request) {
    using hostrec::pixelformat::layout;
    ImporterDPXPrefsRec prefs;
    if (const void* r = hostrec::Get(request, hostrec::pixelformat::prefs)) std::memcpy(&prefs, r, sizeof prefs);
    else prefs = MakeDefaultPrefs(clip.bitDepth);

    if (IsPassThrough(prefs, clip.bitDepth, clip.packed)) {
        // Only 10 and 16 bits have a layout that holds the samples as they are.
        if (clip.bitDepth != 10 && clip.bitDepth != 16) return RES_UNSUPPORTED;
        // 16-bit codes do not fit the 15-bit layout; the float one holds each
        // as code / 65535, for a host that needs every code as it is.
        if (index == 1 && clip.bitDepth == 16) {
            hostrec::Put(request, layout, PIXFMT_BGRA32F);
            return RES_OK;
        }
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
