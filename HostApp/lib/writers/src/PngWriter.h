#pragma once
#include "FileSink.h"
#include "hostlib/FrameStore.h"
#include "hostlib/ImageOptions.h"

#include <string>

namespace hostlib {

// The frame as a PNG of options.pngDepth (8 or 16) bits, RGB or RGBA, into
// the sink; the frame must be whole. False and a reason on failure.
bool WritePng(Sink& sink, const Frame& frame, const ImageOptions& options, std::string& error);

} // namespace hostlib
