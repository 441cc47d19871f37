#pragma once
#include "formats/ClipFacts.h"

#include <cstdint>

// Selector 27: the layout offered at index for a described clip, preferred
// first, under the settings record the request points to (the clip's
// defaults when it points to none, or to a block the host's memory functions
// say is smaller than a record).
int32_t ChoosePixelFormat(const ClipFacts& clip, int32_t index, void* request, const void* stdParams);

// Under pass-through settings, true when a float frame of the clip takes
// each code as code / top code whatever the record's other fields: float
// samples, and 12- and 16-bit codes, whose float layout follows the 15-bit
// one. The frame request builds that table for them.
bool PassThroughFloatIsExact(const ClipFacts& clip);
