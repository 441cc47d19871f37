#pragma once
#include "hostlib/FrameStore.h"
#include "hostlib/ImageOptions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace hostlib {

enum class ImageKind { PNG, EXR, Unknown };

// By the output file's extension, without regard to case.
ImageKind ImageKindFor(const std::string& path);

// "none|rle|zips|zip|piz|pxr24|b44|b44a|dwaa|dwab"
const char* ExrCompressionChoices();
// "zip", "dwaa:45"; nullopt and a reason for anything else.
std::optional<ExrCompression> ParseExrCompression(const std::string& text, std::string& error);

// Bits per channel the image keeps: a PNG its depth, a half EXR 11, a float EXR 24.
int ImagePrecisionBits(ImageKind kind, const ImageOptions& options);

// Writes the frame, whatever its layout, as an RGB image (an alpha the layout
// carries is dropped) or, with options.alpha, an RGBA one, of the kind the
// options ask for, top row first whatever
// the frame's row order, atomically (never a half-written file under the
// final name). Integer samples are rescaled to the image's range rounded to
// the nearest value, so a 10-bit code c becomes round(c x 65535 / 1023) in a
// 16-bit PNG; float samples are clamped to 0..1 for PNG and kept as they are
// for EXR. False and a reason on failure.
bool WriteImage(const std::string& path, const Frame& frame, const ImageOptions& options, std::string& error);

// The PNG WriteImage writes for the frame (options.pngDepth, alpha and
// pixelAspect), in memory; false and a reason on failure.
bool PngInMemory(const Frame& frame, const ImageOptions& options, std::string& png, std::string& error);

// The threads that compress an EXR's lines for every WriteImage of the
// process, whichever thread calls it (OpenEXR keeps one pool a process);
// 0 compresses on the calling thread.
void SetImageEncoderThreads(int threads);

// Raw frames for a pipe into another program (a movie encoder): RGB or RGBA,
// the image's top row first, no header, little-endian samples, with the
// values a PNG or EXR of the same precision gets.
enum class RawPixels {
    RGB48LE,     // 16-bit R, G, B per pixel, as a 16-bit PNG
    RGB24,       // 8-bit R, G, B per pixel, as an 8-bit PNG
    GBRPF32LE,   // whole planes of float G, then B, then R, as a float EXR
    RGBA64LE,    // 16-bit R, G, B, A per pixel
    RGBA,        // 8-bit R, G, B, A per pixel
    GBRAPF32LE,  // float planes G, B, R, then A
};
// The layout's name in encoders' terms: "rgb48le", "rgb24", "gbrpf32le", ...
const char* RawPixelsName(RawPixels pixels);
// The layout of 16-bit (depth 16), 8-bit (depth 8) or float samples, with alpha or without.
RawPixels RawPixelsFor(int depth, bool isFloat, bool alpha);
bool RawHasAlpha(RawPixels pixels);
// Bits per channel the layout keeps, as ImagePrecisionBits.
int RawPrecisionBits(RawPixels pixels);
std::size_t RawFrameBytes(RawPixels pixels, int width, int height);
// Fills out (RawFrameBytes of the frame's size) with the frame, whatever its
// layout; false for a frame whose layout or size cannot be read.
bool EncodeRawFrame(const Frame& frame, RawPixels pixels, uint8_t* out);
// The same for image rows first .. first + count - 1 only (clamped to the
// frame), into their places in out, so bands may be encoded in parallel.
bool EncodeRawRows(const Frame& frame, RawPixels pixels, uint8_t* out, int first, int count);

} // namespace hostlib
