#pragma once
#include <cstdint>
#include <vector>

namespace hostlib {

class Clip;

// The layouts the clip offers under these settings (selector 27), preferred
// first, each once.
std::vector<uint32_t> OfferedLayouts(Clip& clip, const void* prefs);

} // namespace hostlib
