// info tells a clip's image elements from its header: the picture (the
// first element the importer reads), its descriptor, packing and alpha, and
// every element with what becomes of it.
#include "DpxFixture.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using fixture::ByteOrder;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

constexpr std::size_t kElementCount = 770;
std::size_t Element(int k) { return 780 + 72 * static_cast<std::size_t>(k); }

// A 10-bit filled RGB file with more elements in the header: each given by
// descriptor and bit depth, its data (zeros) appended at its own offset.
std::vector<uint8_t> WithElements(const std::vector<std::pair<uint8_t, uint8_t>>& more,
                                  ByteOrder order = ByteOrder::BigEndian) {
    fixture::PictureRecipe s;
    s.width = 6;
    s.height = 2;
    s.byteOrder = order;
    std::vector<uint8_t> file = s.Build();
    fixture::Poke16(file, kElementCount, static_cast<uint16_t>(1 + more.size()), order);
    for (std::size_t k = 0; k < more.size(); ++k) {
        const std::size_t b = Element(static_cast<int>(k) + 1);
        fixture::Poke8(file, b + 20, more[k].first);
        fixture::Poke8(file, b + 23, more[k].second);
        fixture::Poke16(file, b + 24, 1, order);
        fixture::Poke32(file, b + 28, static_cast<uint32_t>(file.size()), order);
        file.resize(file.size() + 64);
    }
    return file;
}

nlohmann::json InfoJson(const std::string& path) {
    const SplitResult r = RunSeparately("info --json " + Quote(path));
    return nlohmann::json::parse(r.out).at(0);
}

TEST(ElementInfo, PictureAlphaAndEveryElement) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int descriptor;
        bool alpha;
        std::vector<std::string> uses;  // element by element
    };
    std::vector<uint8_t> alphaAlone = WithElements({});
    fixture::Poke8(alphaAlone, Element(0) + 20, 4);
    std::vector<uint8_t> abgr = WithElements({}, ByteOrder::LittleEndian);
    fixture::Poke8(abgr, Element(0) + 20, 52);
    std::vector<uint8_t> redFirst = WithElements({{50, 10}, {4, 10}});
    fixture::Poke8(redFirst, Element(0) + 20, 1);  // red alone: not a picture the importer reads
    std::vector<uint8_t> rleFirst = WithElements({{50, 10}});
    fixture::Poke16(rleFirst, Element(0) + 26, 1, ByteOrder::BigEndian);  // run-length
    std::vector<uint8_t> countUndefined = WithElements({{4, 10}});
    fixture::Poke16(countUndefined, kElementCount, 0xFFFF, ByteOrder::BigEndian);
    const Case cases[] = {
        {"rgb.dpx", WithElements({}), 50, false, {"the picture"}},
        {"rgb-alpha.dpx", WithElements({{4, 10}}), 50, true, {"the picture", "the picture's alpha"}},
        {"rgb-alpha8.dpx", WithElements({{4, 8}}), 50, false, {"the picture", "not read"}},  // not of its depth
        {"rgb-rgb-alpha.dpx", WithElements({{50, 10}, {4, 10}}), 50, false,
         {"the picture", "not read", "not read"}},  // the alpha follows another element
        {"alpha.dpx", alphaAlone, 4, true, {"the picture"}},
        {"abgr.dpx", abgr, 52, true, {"the picture"}},
        {"red-rgb-alpha.dpx", redFirst, 50, true, {"not read", "the picture", "the picture's alpha"}},
        {"rle-rgb.dpx", rleFirst, 50, false, {"not read", "the picture"}},
        {"count-undefined.dpx", countUndefined, 50, false, {"the picture"}},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        fixture::WriteFile(path, c.file);
        const auto j = InfoJson(path);
        EXPECT_EQ(j.at("descriptor").at("code"), c.descriptor) << c.name;
        EXPECT_EQ(j.at("alpha"), c.alpha) << c.name;
        ASSERT_EQ(j.at("elements").size(), c.uses.size()) << c.name;
        for (std::size_t k = 0; k < c.uses.size(); ++k) {
            EXPECT_EQ(j.at("elements")[k].at("use"), c.uses[k]) << c.name << " element " << k + 1;
            EXPECT_EQ(j.at("elements")[k].at("element"), k + 1);
        }
    }
    // Each element's own fields, in the file's byte order.
    const auto abgrJson = InfoJson(dir / "abgr.dpx");
    EXPECT_EQ(abgrJson.at("descriptor").at("name"), "ABGR");
    EXPECT_EQ(abgrJson.at("packing"), (nlohmann::json{{"code", 1}, {"name", "filled, method A"}}));
    EXPECT_EQ(abgrJson.at("elements")[0].at("dataOffset"), 2048);
    const auto second = InfoJson(dir / "rgb-alpha.dpx").at("elements")[1];
    EXPECT_EQ(second.at("descriptor"), (nlohmann::json{{"code", 4}, {"name", "alpha"}}));
    EXPECT_EQ(second.at("bitDepth"), 10);
    EXPECT_EQ(second.at("dataOffset"), 2048 + 6 * 2 * 4);

    const SplitResult human = RunSeparately("info " + Quote(dir / "red-rgb-alpha.dpx"));
    for (const char* line : {"descriptor      RGB (50)", "packing         filled, method A (1)",
                             "alpha           from element 3", "elements        1: red (1), 10-bit",
                             "2: RGB (50), 10-bit, filled, method A, data at 2096 (the picture)",
                             "3: alpha (4), 10-bit, filled, method A, data at 2160 (the picture's alpha)"})
        EXPECT_THAT(human.out, HasSubstr(line));

    // A picture the importer refuses: info names the field.
    std::vector<uint8_t> rle = WithElements({}), signedData = WithElements({}), depth = WithElements({});
    fixture::Poke16(rle, Element(0) + 26, 1, ByteOrder::BigEndian);
    fixture::Poke32(signedData, Element(0), 1, ByteOrder::BigEndian);
    fixture::Poke8(depth, Element(0) + 23, 64);
    const struct {
        const char* name;
        const std::vector<uint8_t>& file;
        const char* field;
    } refused[] = {
        {"rle.dpx", rle, "element 1 encoding 1 (run-length)"},
        {"signed.dpx", signedData, "element 1 data sign 1 (signed)"},
        {"double.dpx", depth, "element 1 bit depth 64"},
    };
    for (const auto& c : refused) {
        fixture::WriteFile(dir / c.name, c.file);
        const SplitResult r = RunSeparately("info " + Quote(dir / c.name));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_THAT(r.out, HasSubstr(std::string("not read        ") + c.field)) << c.name;
        EXPECT_EQ(InfoJson(dir / c.name).at("clipInfo").at("notRead"), c.field) << c.name;
    }

    // Cineon: one element standing for its channels.
    fixture::PictureRecipe cineon;
    cineon.format = fixture::FileFormat::Cineon;
    cineon.WriteTo(dir / "c.cin");
    const auto c = InfoJson(dir / "c.cin");
    EXPECT_EQ(c.at("descriptor"), (nlohmann::json{{"code", nullptr}, {"name", "RGB"}}));
    EXPECT_EQ(c.at("packing").at("code"), 5);
    EXPECT_EQ(c.at("alpha"), false);
    EXPECT_EQ(c.at("elements").size(), 1u);
}

} // namespace
