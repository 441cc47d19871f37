#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    int precisionBits;      // significant bits a channel holds (float: its mantissa)
};

// Null for a code that is none of the four.
const LayoutInfo* FindLayout(uint32_t code);
const LayoutInfo* FindLayout(std::string_view name);

// The command-line name of a layout, or its code in hex when it is none of the four.
std::string LayoutName(uint32_t code);
// "bgra8, bgra32f"; "none" for an empty list.
std::string LayoutNames(std::span<const uint32_t> layouts);

// The layout to ask for so that an image of `precisionBits` per channel loses
// nothing the clip gives: the first offered layout that holds at least that
// many bits, else the most precise one offered; with alpha, among those
// that carry an A channel when any does. nullopt when none of the offered
// layouts is known.
std::optional<uint32_t> ChooseLayout(std::span<const uint32_t> offered, int precisionBits, bool alpha = false);
// The layout has an A channel (all but rgb10).
bool LayoutCarriesAlpha(uint32_t code);

} // namespace hostlib
