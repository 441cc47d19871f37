#include "LutFile.h"

#include "Json.h"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <cstring>

namespace {

// Enough digits that a float reads back as the same float. Levels that
// overflowed are written as the largest float: still over range, and a
// number every reader parses and interpolates. Subnormal levels (a tiny gamma
// near black) are written as 0: some readers refuse them as out of range.
std::string Level(float v) {
    if (std::isnan(v)) v = 0.0f;
    if (std::isinf(v)) v = v > 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    if (std::fpclassify(v) == FP_SUBNORMAL) v = 0.0f;
    return fmt::format("{:.9g}", v);
}

// The cast keeps UTF-8 bytes from 0x80 up, which would be negative as signed chars. The range test
// must come first: strchr also matches the terminator, and a zero byte has already failed by then.
std::string Clean(const std::string& title, const char* drop) {
    std::string out;
    for (char c : title)
        if (static_cast<unsigned char>(c) >= 0x20 && !std::strchr(drop, c)) out.push_back(c);
    return out;
}

// A clip name that is not UTF-8 (Latin-1 names from old scanners) gets
// U+FFFD for its stray bytes, as in --json, so the document stays XML.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : JsonText(Clean(text, ""))) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

} // namespace

LutFormat LutFormatFor(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory, so "v1.cube/ramp" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return LutFormat::Unknown;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "cube") return LutFormat::Cube;
    if (ext == "spi1d") return LutFormat::Spi1d;
    if (ext == "clf") return LutFormat::Clf;
    return LutFormat::Unknown;
}

std::string LutText(const ConversionTable& table, LutFormat format, const std::string& title) {
    const std::size_t n = table.levels.size();
    std::string out;
    // An estimate that saves reallocations; longer text still fits, as the string grows.
    out.reserve(n * 36 + 512);
    switch (format) {
    case LutFormat::Cube:
        out += fmt::format("TITLE \"{}\"\n# input: code / {} of a {}-bit clip\nLUT_1D_SIZE {}\n"
                           "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n",
                           Clean(title, "\""), table.TopCode(), table.bitDepth, n);
        // The one level is repeated for red, green and blue, because this format has three
        // columns.
        for (float v : table.levels) {
            const std::string s = Level(v);
            out += s + ' ' + s + ' ' + s + '\n';
        }
        break;
    case LutFormat::Spi1d:
        // Doubled braces are fmt's escape for a single one.
        out += fmt::format("Version 1\nFrom 0.0 1.0\nLength {}\nComponents 1\n{{\n", n);
        for (float v : table.levels) out += "    " + Level(v) + '\n';
        out += "}\n";
        break;
    case LutFormat::Clf:
        out += fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<ProcessList compCLFversion=\"3\" id=\"importhost-conversion\" name=\"{0}\">\n"
                           "    <Description>{0}</Description>\n"
                           "    <Description>Input: code / {1} of a {2}-bit clip</Description>\n"
                           "    <LUT1D id=\"conversion\" inBitDepth=\"32f\" outBitDepth=\"32f\">\n"
                           "        <Array dim=\"{3} 1\">\n",
                           XmlEscaped(title), table.TopCode(), table.bitDepth, n);
        for (float v : table.levels) out += "            " + Level(v) + '\n';
        out += "        </Array>\n    </LUT1D>\n</ProcessList>\n";
        break;
    // Yields an empty text, so callers rule this format out beforehand.
    case LutFormat::Unknown: break;
    }
    return out;
}
