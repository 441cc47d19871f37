#pragma once
#include "hostlib/FrameStore.h"

namespace hostlib {

// Sets every pixel's A to full coverage on the layout's scale (255, 32768,
// 1.0), for a frame of a clip without alpha written among ones with alpha:
// the importer's A of such a frame is its converted white, not coverage.
// A layout without an A channel is left as it is.
void MakeOpaque(Frame& frame);

} // namespace hostlib
