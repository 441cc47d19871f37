#include "hostlib/FrameLayouts.h"

namespace hostlib {
namespace {
constexpr LayoutInfo kLayouts[] = {
    {Layout::BGRA8U, "bgra8", 4, true},
    {Layout::BGRA32F, "bgra32f", 16, true},
    {Layout::BGRA15U, "bgra15u", 8, true},
    {Layout::RGB10, "rgb10", 4, false},
};
}

const LayoutInfo* FindLayout(uint32_t code) {
    for (const auto& l : kLayouts)
        if (static_cast<uint32_t>(l.layout) == code) return &l;
    return nullptr;
}

const LayoutInfo* FindLayout(std::string_view name) {
    for (const auto& l : kLayouts)
        if (l.name == name) return &l;
    return nullptr;
}

} // namespace hostlib
