// What a host reads from the plug-in file without loading it.
#include "PluginTestSupport.h"

#include "ZRTFoundation/ResourceContainer.h"

#include <cstdio>
#include <memory>

namespace {

using ::testing::ElementsAre;

// Parsed on the first call and kept until the program ends, so the pointers Find returns stay
// usable in the tests. If parsing throws, the static stays unset and the next call tries again.
const ZRT::ResourceContainer& Resources() {
    static auto r = [] {
        auto parsed = ZRT::ResourceContainer::FromFile(IMPORTER_PLUGIN_PATH);
        if (!parsed) throw std::runtime_error("no resources in " IMPORTER_PLUGIN_PATH);
        return *parsed;
    }();
    return r;
}

TEST(PluginResources, SmallResourcesByteForByte) {
    const auto* type = Resources().Find("TYPE", 1000);
    const auto* impt = Resources().Find("IMPT", 1000);
    const auto* text = Resources().Find("TEXT", 10000);
    ASSERT_TRUE(type && impt && text);
    EXPECT_THAT(type->data, ElementsAre(0x00, 0x00, 0x54, 0x50, 0x4D, 0x49));
    EXPECT_THAT(impt->data, ElementsAre(0x00, 0x00, 0x40, 0x58, 0x50, 0x44));
    // ElementsAre fixes the length as well, so losing or adding one of the closing zeros fails.
    EXPECT_THAT(text->data, ElementsAre('d', 'p', 'x', 0, 'c', 'i', 'n', 0, 0));
}

TEST(PluginResources, VersionInformation) {
    const auto* vers = Resources().Find("vers", 1);
    ASSERT_NE(vers, nullptr);
    // Built from a byte range, not as a C string, so the search goes on past any zero bytes in the
    // data.
    const std::string text(vers->data.begin(), vers->data.end());
    for (const char* key : {"FileVersion=", "ProductName=", "FileDescription=", "LegalCopyright="})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

TEST(PluginResources, LookupIgnoresCase) {
    EXPECT_NE(Resources().Find("type", 1000), nullptr);
    EXPECT_NE(Resources().Find("TeXt", 10000), nullptr);
    // Only the type name is loose: the number must match exactly.
    EXPECT_EQ(Resources().Find("TEXT", 10001), nullptr);
}

TEST(PluginExports, OnlyTheEntryPoint) {
    // pclose runs on every way out, including the return inside ASSERT_TRUE.
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen("nm -D --defined-only '" IMPORTER_PLUGIN_PATH "'", "r"), pclose);
    ASSERT_TRUE(nm);
    std::vector<std::string> symbols;
    char line[512];
    while (fgets(line, sizeof line, nm.get())) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The name follows the last space. On a line without one, npos + 1 wraps to 0 and the
        // whole line is kept.
        symbols.push_back(s.substr(s.rfind(' ') + 1));
    }
    EXPECT_THAT(symbols, ElementsAre("xImportEntry"));
}

} // namespace
