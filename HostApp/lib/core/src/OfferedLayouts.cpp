#include "hostlib/OfferedLayouts.h"

#include "hostlib/Clip.h"

#include <algorithm>

namespace hostlib {
namespace {

// A plug-in that never answers "no more" must not hold the host in a loop.
constexpr int32_t kMostLayouts = 16;

} // namespace

std::vector<uint32_t> OfferedLayouts(Clip& clip, const void* prefs) {
    std::vector<uint32_t> offered;
    for (int32_t index = 0; index < kMostLayouts; ++index) {
        uint32_t layout = 0;
        if (clip.ChoosePixelFormat(index, layout, prefs) != 0) break;  // 301: no more
        if (std::find(offered.begin(), offered.end(), layout) == offered.end()) offered.push_back(layout);
    }
    return offered;
}

} // namespace hostlib
