// Selector 27: the layouts offered for a clip, preferred first.
#include "decode/PixelFormats.h"
#include "host/HostRecord.h"
#include "host/ImporterDPX.h"
#include "host/ResultCodes.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "prefs/PassThrough.h"

#include <cstring>

int32_t ImporterDPX::OnChoosePixelFormat(int32_t index, void* request) {
    ImporterDPXPrefsRec prefs;
    if (const void* r = hostrec::Get<const void*>(request, 12)) std::memcpy(&prefs, r, sizeof prefs);
    else prefs = MakeDefaultPrefs(bitDepth);

    if (IsPassThrough(prefs, bitDepth, packed)) {
        // Only 10 and 16 bits have a layout that holds the samples as they are.
        if (bitDepth != 10 && bitDepth != 16) return RES_UNSUPPORTED;
        hostrec::Put<uint32_t>(request, 8, bitDepth == 10 ? PIXFMT_RGB10 : PIXFMT_BGRA15U);
        return index == 0 ? RES_OK : RES_NO_MORE_ENTRIES;
    }
    if (index == 0) {
        hostrec::Put<uint32_t>(request, 8, PIXFMT_BGRA8U);
        return RES_OK;
    }
    if (index == 1) {
        hostrec::Put<uint32_t>(request, 8, PIXFMT_BGRA32F);
        return RES_OK;
    }
    return RES_NO_MORE_ENTRIES;
}
