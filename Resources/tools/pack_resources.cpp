// Builds the importer_resources section image from resources.manifest.
#include "ToolCommandLine.h"
#include "ZRTFoundation/ResourceContainer.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool ParseHex(const std::vector<uint8_t>& text, std::vector<uint8_t>& out) {
    std::string s(text.begin(), text.end());
    std::istringstream lines(s);
    std::string line;
    while (std::getline(lines, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w.size() != 2 || !std::isxdigit(static_cast<unsigned char>(w[0])) ||
                !std::isxdigit(static_cast<unsigned char>(w[1])))
                return false;
            out.push_back(static_cast<uint8_t>(std::stoul(w, nullptr, 16)));
        }
    }
    return true;
}

// Layout scripts carry CR LF line ends whatever the checkout did to them.
std::vector<uint8_t> ToCrlf(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (uint8_t c : in) {
        if (c == '\r') continue;
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Packs the resources resources.manifest lists into the importer_resources section image",
                 "pack_resources"};
    std::string manifestPath, sourceDir, buildDir, outPath;
    app.add_option("MANIFEST", manifestPath, "the manifest: TYPE ID-OR-NAME ENCODING FILE a line")->required();
    app.add_option("SRCDIR", sourceDir, "where the manifest's files are")->required();
    app.add_option("BUILDDIR", buildDir, "where its @FILE files are (made by the build)")->required();
    app.add_option("OUT", outPath, "the section image to write")->required();
    if (const auto status = ParseToolCommandLine(app, argc, argv)) return *status;

    std::ifstream manifest(manifestPath);
    if (!manifest) {
        std::cerr << "cannot read " << manifestPath << "\n";
        return 1;
    }
    std::vector<ZRT::ResourceContainer::Entry> entries;
    std::string line;
    int lineNo = 0;
    while (std::getline(manifest, line)) {
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string type, key, encoding, file;
        if (!(words >> type)) continue;
        if (!(words >> key >> encoding >> file) || type.size() != 4) {
            std::cerr << manifestPath << ":" << lineNo << ": expected TYPE ID-OR-NAME ENCODING FILE\n";
            return 1;
        }
        std::string path = file[0] == '@' ? buildDir + "/" + file.substr(1)
                                          : sourceDir + "/" + file;
        std::vector<uint8_t> raw, data;
        if (!ReadFile(path, raw)) {
            std::cerr << manifestPath << ":" << lineNo << ": cannot read " << path << "\n";
            return 1;
        }
        if (encoding == "hex") {
            if (!ParseHex(raw, data)) {
                std::cerr << path << ": not a list of hex bytes\n";
                return 1;
            }
        } else if (encoding == "crlf") {
            data = ToCrlf(raw);
        } else if (encoding == "text") {
            data = raw;
        } else {
            std::cerr << manifestPath << ":" << lineNo << ": unknown encoding " << encoding << "\n";
            return 1;
        }
        ZRT::ResourceContainer::Entry e;
        e.type = type;
        bool numeric = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
        if (numeric) {
            e.id = static_cast<uint32_t>(std::stoul(key));
        } else {
            e.id = ZRT::ResourceContainer::kNamed;
            e.name = key;
        }
        e.data = std::move(data);
        entries.push_back(std::move(e));
    }
    auto image = ZRT::ResourceContainer::Serialize(entries);
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::cerr << "cannot write " << outPath << "\n";
        return 1;
    }
    return 0;
}
