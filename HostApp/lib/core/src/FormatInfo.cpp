/*
 * Describes a plug-in's format in two ways: DescribeFormat asks the loaded plug-in to fill a
 * record, while ResourcesFromFile reads the resources in the plug-in's file without calling it.
 * Both pass their extension lists through SplitExtensionList.
 */
#include "hostlib/FormatInfo.h"

#include "protocol/Selectors.h"
#include "ZRTFoundation/ResourceContainer.h"

#include <cstring>

namespace hostlib {

// An entry counts only once its zero byte is reached. For "mov\0mp4\0\0", the zero at 3 yields
// "mov" and moves start to 4, the zero at 7 yields "mp4" and moves it to 8, and the zero at 8
// equals start and ends the list.
std::vector<std::string> SplitExtensionList(const uint8_t* data, std::size_t size) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0) continue;
        if (i == start) break;  // the empty entry ends the list
        out.emplace_back(reinterpret_cast<const char*>(data + start), i - start);
        start = i + 1;
    }
    return out;
}

namespace {
// The length is bounded by the field, so text that fills it without a closing zero does not run
// into the next one.
std::string FixedText(const FormatDescriptionRecord& r, std::size_t offset, std::size_t field) {
    const char* p = reinterpret_cast<const char*>(r.bytes.data() + offset);
    return std::string(p, strnlen(p, field));
}
} // namespace

std::optional<FormatInfo> DescribeFormat(const Plugin& plugin, int32_t& result) {
    FormatDescriptionRecord r;
    result = plugin.Call(SEL_DESCRIBE_FORMAT, intptr_t{0}, reinterpret_cast<intptr_t>(r.data()));
    if (result != 0) return std::nullopt;
    FormatInfo info;
    info.formatCode = r.Get<uint32_t>(0);
    info.flags = r.Get<uint32_t>(4);
    // The text fields adjoin: 12 + 256 = 268, and 268 + 32 = 300, where the extension list starts.
    info.displayName = FixedText(r, 12, 256);
    info.shortName = FixedText(r, 268, 32);
    info.extensions = SplitExtensionList(r.bytes.data() + 300, 256);
    return info;
}

std::optional<ResourceInfo> ResourcesFromFile(const std::string& pluginPath, std::string& error) {
    auto resources = ZRT::ResourceContainer::FromFile(pluginPath, &error);
    if (!resources) return std::nullopt;
    // TYPE and IMPT hold a 16-bit zero, then a four-character code as a
    // little-endian 32-bit value: its letters run from the high byte down.
    auto fourcc = [](const ZRT::ResourceContainer::Entry* e) {
        std::string s;
        // A missing or short entry gives an empty string, not an error.
        if (!e || e->data.size() < 6) return s;
        for (int i = 5; i >= 2; --i) s.push_back(static_cast<char>(e->data[static_cast<std::size_t>(i)]));
        return s;
    };
    const auto* type = resources->Find("TYPE", 1000);
    const auto* impt = resources->Find("IMPT", 1000);
    const auto* text = resources->Find("TEXT", 10000);
    if (!type || !impt || !text) {
        error = "the file lacks the TYPE, IMPT or TEXT resource";
        return std::nullopt;
    }
    ResourceInfo info;
    info.pluginKind = fourcc(type);
    info.fileType = fourcc(impt);
    info.extensions = SplitExtensionList(text->data.data(), text->data.size());
    if (const auto* vers = resources->Find("VERS", 1)) {
        std::string all(vers->data.begin(), vers->data.end());
        std::size_t start = 0;
        // Each line splits at its first '=', so "a=b=c" gives "a" and "b=c"; lines without one are
        // skipped.
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (auto eq = line.find('='); eq != std::string::npos)
                info.version.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            start = end + 1;
        }
    }
    return info;
}

} // namespace hostlib
