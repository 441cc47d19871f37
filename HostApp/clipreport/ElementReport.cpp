#include "ElementReport.h"

#include <fmt/core.h>

namespace {

bool IsCineon(const hostlib::importer::HeaderFacts& h) { return h.format == "Cineon"; }

std::string Descriptor(const hostlib::importer::HeaderFacts& h, const hostlib::importer::ImageElement& e) {
    if (IsCineon(h)) return fmt::format("{} ({} channel{})", hostlib::importer::DescriptorName(e.descriptor), h.channels,
                                        h.channels == 1 ? "" : "s");
    return fmt::format("{} ({})", hostlib::importer::DescriptorName(e.descriptor), e.descriptor);
}

std::string Packing(const hostlib::importer::HeaderFacts& h, const hostlib::importer::ImageElement& e) {
    return fmt::format("{} ({})", hostlib::importer::PackingName(e, IsCineon(h)), e.packing);
}

// What the importer makes of element i.
const char* Use(const hostlib::importer::ElementChoice& c, std::size_t i) {
    if (i == c.picture) return "the picture";
    if (c.alphaElement && *c.alphaElement == i) return "the picture's alpha";
    return "not read";
}

std::string AlphaText(const hostlib::importer::HeaderFacts& h) {
    const auto& c = h.elements;
    if (!c.alpha && c.alphaNotUsed)
        return fmt::format("none (element {} alpha not used: {})", c.elements[c.alphaNotUsed->element].number,
                           c.alphaNotUsed->reason);
    if (!c.alpha) return "none";
    if (c.alphaElement) return fmt::format("from element {}", c.elements[*c.alphaElement].number);
    return fmt::format("in the picture ({})", hostlib::importer::DescriptorName(c.elements[c.picture].descriptor));
}

bool IsYCbCr(const hostlib::importer::ImageElement& e) { return e.descriptor >= 100 && e.descriptor <= 103; }

// ", Rec. 709, video range" for an element converted from YCbCr, else empty.
std::string YCbCrClause(const hostlib::importer::ImageElement& e) {
    const std::string conversion = YCbCrConversion(e);
    return conversion.empty() ? conversion : ", " + conversion;
}

Json CodeAndName(int code, const std::string& name) { return Json{{"code", code}, {"name", name}}; }

// A DPX count outside 1 to 8 reads element 1 alone.
bool CountPastHeader(const hostlib::importer::ElementChoice& c) { return c.headerCount && *c.headerCount != c.elements.size(); }

} // namespace

void PrintElementLines(const hostlib::importer::HeaderFacts& h) {
    const auto& c = h.elements;
    const hostlib::importer::ImageElement& picture = c.elements[c.picture];
    fmt::print("  descriptor      {}\n", Descriptor(h, picture));
    fmt::print("  packing         {}\n", Packing(h, picture));
    fmt::print("  alpha           {}\n", AlphaText(h));
    if (CountPastHeader(c))
        fmt::print("  element count   {} elements in the header, {} read\n", *c.headerCount, c.elements.size());
    for (std::size_t i = 0; i < c.elements.size(); ++i) {
        const auto& e = c.elements[i];
        const std::string data = IsCineon(h) ? "" : fmt::format(", data at {}", i == 0 ? h.imageOffset : e.dataOffset);
        fmt::print("  {:<16}{}: {}, {}-bit, {}{}{} ({})\n", i == 0 ? "elements" : "", e.number, Descriptor(h, e),
                   e.bitDepth, hostlib::importer::PackingName(e, IsCineon(h)), YCbCrClause(e), data, Use(c, i));
    }
}

void PutElementFields(Json& j, const hostlib::importer::HeaderFacts& h) {
    const auto& c = h.elements;
    const hostlib::importer::ImageElement& picture = c.elements[c.picture];
    const bool cineon = IsCineon(h);
    j["descriptor"] = cineon ? Json{{"code", nullptr}, {"name", hostlib::importer::DescriptorName(picture.descriptor)}}
                             : CodeAndName(picture.descriptor, hostlib::importer::DescriptorName(picture.descriptor));
    j["packing"] = CodeAndName(picture.packing, hostlib::importer::PackingName(picture, cineon));
    j["alpha"] = c.alpha;
    if (c.alphaNotUsed)
        j["alphaNotUsed"] = Json{{"element", c.elements[c.alphaNotUsed->element].number},
                                 {"reason", c.alphaNotUsed->reason}};
    if (c.headerCount) j["elementCount"] = Json{{"header", *c.headerCount}, {"read", c.elements.size()}};
    Json elements = Json::array();
    for (std::size_t i = 0; i < c.elements.size(); ++i) {
        const auto& e = c.elements[i];
        Json el = Json{{"element", e.number},
                       {"descriptor", cineon ? Json{{"code", nullptr}, {"name", hostlib::importer::DescriptorName(e.descriptor)}}
                                             : CodeAndName(e.descriptor, hostlib::importer::DescriptorName(e.descriptor))},
                       {"bitDepth", e.bitDepth},
                       {"packing", CodeAndName(e.packing, hostlib::importer::PackingName(e, cineon))},
                       {"use", Use(c, i)}};
        if (!cineon) {
            el["encoding"] = e.encoding;
            el["dataSign"] = e.dataSign;
            el["transfer"] = e.transfer;
            el["colorimetric"] = e.colorimetric;
            el["dataOffset"] = i == 0 ? h.imageOffset : e.dataOffset;
            el["endOfLinePadding"] = e.endOfLinePadding;
            el["endOfImagePadding"] = e.endOfImagePadding;
            el["description"] = JsonText(e.description);
            if (const std::string conversion = YCbCrConversion(e); !conversion.empty()) el["ycbcr"] = conversion;
        }
        elements.push_back(std::move(el));
    }
    j["elements"] = std::move(elements);
}

// The importer's rule: colorimetric 7 to 10 (the 601 systems and their
// composites) take the Rec. 601 matrix, every other code Rec. 709; float
// YCbCr is not read.
std::string YCbCrConversion(const hostlib::importer::ImageElement& e) {
    if (!IsYCbCr(e) || e.bitDepth == 32) return {};
    const bool rec601 = e.colorimetric >= 7 && e.colorimetric <= 10;
    return rec601 ? "Rec. 601, video range" : "Rec. 709, video range";
}

std::string UnreadField(const hostlib::importer::HeaderFacts& h) {
    const hostlib::importer::ImageElement& e = h.elements.elements[h.elements.picture];
    const int depth = e.bitDepth;
    const bool depthRead = depth == 8 || depth == 10 || depth == 12 || depth == 16 || (depth == 32 && !IsCineon(h));
    if (IsCineon(h)) {
        if (h.channels != 1 && h.channels != 3) return fmt::format("{} channels", h.channels);
        if (!depthRead) return fmt::format("bit depth {}", depth);
        if (h.interleave != 0) return fmt::format("data interleave {}", h.interleave);
        if (h.packing != 5) return fmt::format("packing {}", h.packing);
        return {};
    }
    const std::string element = fmt::format("element {}", e.number);
    if (hostlib::importer::DescriptorComponents(e.descriptor).empty())
        return fmt::format("{} descriptor {} ({})", element, e.descriptor, hostlib::importer::DescriptorName(e.descriptor));
    if (!depthRead) return fmt::format("{} bit depth {}", element, depth);
    if (e.encoding != 0)
        return fmt::format("{} encoding {}{}", element, e.encoding, e.encoding == 1 ? " (run-length)" : "");
    if (e.dataSign != 0)
        return fmt::format("{} data sign {}{}", element, e.dataSign, e.dataSign == 1 ? " (signed)" : "");
    if (depth == 32 && IsYCbCr(e)) return fmt::format("{} bit depth 32 (float YCbCr)", element);
    if ((depth == 10 || depth == 12) && e.packing > 2) return fmt::format("{} packing {}", element, e.packing);
    return {};
}
