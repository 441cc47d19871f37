// importhost --version: this program, the importer it loads (its VERS
// resource, read from the file) and the libraries it uses.
#include "Commands.h"

#include "hostlib/FormatInfo.h"

#include <CLI/Version.hpp>
#include <OpenEXR/OpenEXRConfig.h>
#include <boost/version.hpp>
#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>
#if __has_include(<curses.h>)
#include <curses.h>
#endif

std::string VersionText(const AppContext& ctx) {
    std::string text = fmt::format("importhost {}\n", IMPORTHOST_VERSION);
    const std::string path = ctx.PluginPath();
    std::string error;
    if (auto res = hostlib::ResourcesFromFile(path, error)) {
        text += fmt::format("importer {}\n", path);
        for (const auto& [key, value] : res->version) text += fmt::format("  {:<16} {}\n", key, value);
        if (res->version.empty()) text += "  (no version resource)\n";
    } else {
        text += fmt::format("importer {}: cannot read its resources: {}\n", path, error);
    }
    const png_uint_32 png = png_access_version_number();  // the library loaded, not the header
    text += fmt::format("libraries CLI11 {}, fmt {}.{}.{}, nlohmann-json {}.{}.{}, libpng {}.{}.{}, zlib {}, libdeflate {}, "
                        "OpenEXR {}, Boost {}.{}.{}",
                        CLI11_VERSION, FMT_VERSION / 10000, FMT_VERSION / 100 % 100, FMT_VERSION % 100,
                        NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR, NLOHMANN_JSON_VERSION_PATCH,
                        png / 10000, png / 100 % 100, png % 100, zlibVersion(), LIBDEFLATE_VERSION_STRING, OPENEXR_VERSION_STRING, BOOST_VERSION / 100000,
                        BOOST_VERSION / 100 % 1000, BOOST_VERSION % 100);
#ifdef NCURSES_VERSION
    text += fmt::format(", ncurses {}", NCURSES_VERSION);
#endif
    return text + "\n";
}
