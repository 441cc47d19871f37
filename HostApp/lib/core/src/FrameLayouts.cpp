/*
 * Keeps the table of known pixel layouts and answers lookups by code or name from it. ChooseLayout
 * uses the same table to pick one of the layouts on offer.
 */
#include "hostlib/FrameLayouts.h"

#include <algorithm>
#include <iterator>
#include <fmt/core.h>

namespace hostlib {
namespace {

constexpr LayoutInfo kLayouts[] = {
    {Layout::BGRA8U, "bgra8", 4, true, 8},
    {Layout::BGRA32F, "bgra32f", 16, true, 24},
    {Layout::BGRA15U, "bgra15u", 8, true, 15},
    {Layout::RGB10, "rgb10", 4, false, 10},
};

} // namespace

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

std::string LayoutName(uint32_t code) {
    const LayoutInfo* info = FindLayout(code);
    return info ? std::string(info->name) : fmt::format("0x{:08x}", code);
}

std::string LayoutNames(std::span<const uint32_t> layouts) {
    if (layouts.empty()) return "none";
    std::string text;
    for (uint32_t code : layouts) text += (text.empty() ? "" : ", ") + LayoutName(code);
    return text;
}

bool LayoutCarriesAlpha(uint32_t code) {
    const LayoutInfo* info = FindLayout(code);
    return info && info->layout != Layout::RGB10;
}

// The order of `offered` decides: the first layout with enough precision wins, even if a later one
// fits more closely. With bgra8 then bgra32f and 10 bits wanted, 8 falls short and 24 is taken. If
// none suffices, the most precise known one is returned, and nullopt only when no code is known.
std::optional<uint32_t> ChooseLayout(std::span<const uint32_t> offered, int precisionBits, bool alpha) {
    if (alpha) {
        std::vector<uint32_t> withAlpha;
        std::copy_if(offered.begin(), offered.end(), std::back_inserter(withAlpha), LayoutCarriesAlpha);
        // Recursing with alpha false ends after one level; when nothing offered carries alpha, the
        // wish is dropped and the full list is searched.
        if (!withAlpha.empty()) return ChooseLayout(withAlpha, precisionBits, false);
    }
    const LayoutInfo* best = nullptr;
    for (uint32_t code : offered) {
        const LayoutInfo* info = FindLayout(code);
        if (!info) continue;
        if (info->precisionBits >= precisionBits) return code;
        if (!best || info->precisionBits > best->precisionBits) best = info;
    }
    if (!best) return std::nullopt;
    return static_cast<uint32_t>(best->layout);
}

} // namespace hostlib
