#include "decode/PixelFormatChoice.h"

#include "prefs/ImporterDPXPrefsRec.h"
#include "prefs/PassThrough.h"
#include "protocol/HostRecords.h"
#include "protocol/HostServices.h"
#include "protocol/PixelFormats.h"
#include "protocol/ResultCodes.h"

#include <cstring>

namespace {

// The layout that holds the clip's samples as they are, 0 for none.
uint32_t OwnLayout(const ClipFacts& clip) {
    if (clip.format.generic && clip.format.picture.IsFloat()) return PIXFMT_BGRA32F;
    switch (clip.format.BitDepth()) {
    case 8: return clip.format.generic ? PIXFMT_BGRA8U : 0;
    case 10: return PIXFMT_RGB10;
    case 12: return clip.format.generic ? PIXFMT_BGRA15U : 0;
    case 16: return PIXFMT_BGRA15U;
    default: return 0;
    }
}

} // namespace

bool PassThroughFloatIsExact(const ClipFacts& clip) {
    const uint32_t own = OwnLayout(clip);
    return own == PIXFMT_BGRA15U || own == PIXFMT_BGRA32F;
}

int32_t ChoosePixelFormat(const ClipFacts& clip, int32_t index, void* request, const void* stdParams) {
    using hostrec::pixelformat::layout;
    // A block too small for a record is not read: the clip's defaults answer.
    ImporterDPXPrefsRec prefs = MakeDefaultPrefs(clip.format.BitDepth());
    if (const void* r = hostrec::Get(request, hostrec::pixelformat::prefs);
        r && hostsvc::BlockHolds(stdParams, r, sizeof prefs))
        std::memcpy(&prefs, r, sizeof prefs);

    if (IsPassThrough(prefs, clip.format.BitDepth(), clip.format.Packed())) {
        const uint32_t own = OwnLayout(clip);
        if (own == 0) return RES_UNSUPPORTED;
        // RGB10 has no alpha: an alpha clip also offers float, which holds
        // its codes exactly. 12- and 16-bit codes do not fit the 15-bit
        // layout as they are: float follows it, each code as code / top code.
        const bool alphaToo = own == PIXFMT_RGB10 && clip.format.generic &&
                              (clip.format.picture.HasAlpha() || clip.format.alphaElement);
        const bool floatToo = alphaToo || own == PIXFMT_BGRA15U;
        hostrec::Put(request, layout, index == 1 && floatToo ? PIXFMT_BGRA32F : own);
        return index == 0 || (index == 1 && floatToo) ? RES_OK : RES_NO_MORE_ENTRIES;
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
