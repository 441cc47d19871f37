#pragma once
#include "FileSink.h"
#include "hostlib/FrameStore.h"
#include "hostlib/ImageOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostlib {

// A float zip EXR: its chunks are filtered and deflated here, on OpenEXR's
// thread pool, and OpenEXR writes the header, the chunks and their offsets.
// The frame must be whole. False and a reason on failure.
bool WriteFloatZipExr(FileSink& sink, const Frame& f, const ImageOptions& o, std::string& error);

} // namespace hostlib
