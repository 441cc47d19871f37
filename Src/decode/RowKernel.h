#pragma once
#include "formats/ElementFormat.h"

#include <cstdint>

struct ClipFacts;

// The one row converter of a frame, chosen when the frame is planned: every
// band of it runs this kernel and no other.
enum class RowKernel : uint8_t {
    None,  // the layout cannot hold the data: the plan refuses the frame
    // 10- and 16-bit RGB of element 1, and 3-channel Cineon.
    Filled10To8u,
    Filled10To32f,
    Packed10To8u,
    Packed10To32f,
    CopyFilled10,
    Rgb16To8u,
    Rgb16To32f,
    Rgb16To15u,
    // The other forms' common cases, each beside the generic rows it matches.
    Rgb8To8u,       // 8-bit RGB bytes
    Rgb12FilledTo8u,  // 12-bit RGB one to a 16-bit unit
    Rgb12FilledTo32f,
    RgbCodesTo8u,   // RGB of any other integer depth and packing
    RgbCodesTo32f,
    LumaTo8u,       // luma of any integer depth and packing
    LumaTo32f,
    YCbCr444To8u,   // 4:4:4 of any integer depth and packing
    YCbCr444To32f,
    YCbCr422To8u,   // 4:2:2 likewise
    YCbCr422To32f,
    RgbaTo8u,       // integer RGBA
    RgbaTo32f,
    AbgrTo8u,       // integer ABGR
    AbgrTo32f,
    AlphaTo8u,      // integer alpha alone, over black
    AlphaTo32f,
    YCbCrA444To8u,  // YCbCr with alpha, 4:4:4 and 4:2:2, of any integer depth and packing
    YCbCrA444To32f,
    YCbCrA422To8u,
    YCbCrA422To32f,
    FloatRgbTo8u,   // float RGB and RGBA, converting or (to BGRA32F) passed through
    FloatRgbTo32f,
    FloatRgbaTo8u,
    FloatRgbaTo32f,
    RgbAlphaRowsTo8u,   // integer RGB and luma with an alpha element's rows beside them
    RgbAlphaRowsTo32f,
    LumaAlphaRowsTo8u,
    LumaAlphaRowsTo32f,
    Generic,        // every other form, and every form into the pass-through layouts
};

// What the choice reads of a clip and a layout.
struct RowForm {
    uint32_t layout = 0;
    int32_t bitDepth = 0;  // the table's depth: the samples', 16 for float
    bool packed = false;
    // The first kernels read the form from the three fields above; every
    // other form is the picture's element format.
    bool generic = false;
    ElementFormat picture;
    bool alphaElement = false;  // an alpha element's rows are read beside the picture's
};

RowForm FormOf(const ClipFacts& clip, uint32_t layout);

RowKernel ChooseRowKernel(const RowForm& form);

// The kernels after the first ones, which need scratch rows of their own.
inline bool IsFormKernel(RowKernel k) { return k >= RowKernel::Rgb8To8u && k < RowKernel::Generic; }
