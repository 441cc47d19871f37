#pragma once
#include <cstdint>
#include <string>

namespace hostlib {

// A plug-in answer in words, for messages: "the file is not DPX or Cineon".
std::string ResultText(int32_t result);

} // namespace hostlib
