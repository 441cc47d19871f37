#include "FormatReport.h"

#include <fmt/core.h>

namespace {

std::vector<std::string> Texts(const std::vector<std::string>& v) {
    std::vector<std::string> out;
    for (const auto& s : v) out.push_back(JsonText(s));
    return out;
}

} // namespace

FormatReport InspectFormats(const std::string& pluginPath, const hostlib::Plugin& plugin) {
    FormatReport r;
    r.importer = pluginPath;
    r.resources = hostlib::ResourcesFromFile(pluginPath, r.resourcesError);
    r.format = hostlib::DescribeFormat(plugin, r.formatResult);
    return r;
}

Json FormatReportToJson(const FormatReport& r) {
    Json json = Json::object();
    PutName(json, "importer", r.importer);
    if (r.resources) {
        Json version = Json::object();
        for (const auto& [key, value] : r.resources->version) version[JsonText(key)] = JsonText(value);
        json["resources"] = Json{{"pluginKind", JsonText(r.resources->pluginKind)},
                                 {"fileType", JsonText(r.resources->fileType)},
                                 {"extensions", Texts(r.resources->extensions)},
                                 {"version", std::move(version)}};
    } else {
        json["resources"] = nullptr;
    }
    if (r.format)
        json["format"] = Json{{"displayName", JsonText(r.format->displayName)},
                              {"shortName", JsonText(r.format->shortName)},
                              {"extensions", Texts(r.format->extensions)},
                              {"formatCode", fmt::format("0x{:08X}", r.format->formatCode)},
                              {"flags", fmt::format("0x{:04X}", r.format->flags)}};
    else
        json["format"] = nullptr;
    return json;
}
