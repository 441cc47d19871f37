/*
 * Compares the record with the depth's defaults and rejects packed data.
 */
#include "prefs/PassThrough.h"

bool IsPassThrough(const ImporterDPXPrefsRec& rec, int32_t bitDepth, bool packed) {
    return !packed && SameConversion(rec, MakeDefaultPrefs(bitDepth));
}
