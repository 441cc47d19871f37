#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace hostlib {

enum class Layout : uint32_t {
    BGRA8U = 0x78726762,
    BGRA32F = 0x78724742,
    BGRA15U = 0x78726742,
    RGB10 = 0x31424752,
};

struct LayoutInfo {
    Layout layout;
    std::string_view name;  // as the command line spells it
    int bytesPerPixel;
    bool bottomUp;
};

// Null for a code that is none of the four.
const LayoutInfo* FindLayout(uint32_t code);
const LayoutInfo* FindLayout(std::string_view name);

} // namespace hostlib
