#pragma once
#include "prefs/ImporterDPXPrefsRec.h"

#include <cstdint>

// True when the settings change no sample of the clip, so frames can take the
// file's samples as they are: the neutral conversion for the bit depth on
// data that is not packed.
bool IsPassThrough(const ImporterDPXPrefsRec& rec, int32_t bitDepth, bool packed);
