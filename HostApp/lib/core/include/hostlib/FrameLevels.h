#pragma once
#include "hostlib/FrameStore.h"

namespace hostlib {

// Whether a float frame holds a level at an end of the float range, where
// the importer keeps the levels its conversion took past that range. False
// for every other layout.
bool HoldsFloatRangeEnds(const Frame& frame);

} // namespace hostlib
