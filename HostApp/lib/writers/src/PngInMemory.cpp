/*
 * Encodes a frame into a memory sink and hands over the bytes only after WritePng succeeds.
 */
#include "hostlib/ImageWriter.h"

#include "PngWriter.h"

namespace hostlib {

bool PngInMemory(const Frame& frame, const ImageOptions& options, std::string& png, std::string& error) {
    MemorySink sink;
    if (!WritePng(sink, frame, options, error)) return false;
    png = sink.Take();
    return true;
}

} // namespace hostlib
