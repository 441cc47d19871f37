#pragma once
#include "FileSink.h"
#include "hostlib/FrameStore.h"
#include "hostlib/ImageWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostlib {

// A float EXR in zip chunks of linesPerChunk lines (16 for zip, 1 for zips):
// the chunks are filtered and deflated here, on OpenEXR's thread pool, and
// OpenEXR writes the header, the chunks and their offsets. The frame must be
// whole. False and a reason on failure.
bool WriteFloatZipExr(FileSink& sink, const Frame& f, const ImageOptions& o, int linesPerChunk, std::string& error);

// Zip compression's byte filter, so that the deflate stream sees alike bytes
// together: the even bytes of raw, then the odd ones, each the difference
// from the one before it (plus 128, modulo 256). out holds n bytes, scratch n.
void ZipFilter(const uint8_t* raw, std::size_t n, uint8_t* scratch, uint8_t* out);

} // namespace hostlib
