// info tells a clip's image elements from its header: the picture (the
// first element the importer reads), its descriptor, packing and alpha, and
// every element with what becomes of it.
#include "DpxFixture.h"
#include "ElementCases.h"
#include "ImageReadBack.h"
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using fixture::ByteOrder;


using fixture::WithElements;
constexpr std::size_t Element(int k) { return fixture::ElementAt(k); }

nlohmann::json InfoJson(const std::string& path) {
    const SplitResult r = RunSeparately("info --json " + Quote(path));
    return nlohmann::json::parse(r.out).at(0);
}

// The table the importer's clip description is held to as well.
TEST(ElementInfo, PictureAlphaAndEveryElement) {
    TempDir dir;
    for (const fixture::ElementCase& c : fixture::ElementCases()) {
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
        if (c.alphaNotUsed.empty()) {
            EXPECT_FALSE(j.contains("alphaNotUsed")) << c.name;
        } else {
            EXPECT_EQ(j.at("alphaNotUsed"), (nlohmann::json{{"element", 2}, {"reason", c.alphaNotUsed}})) << c.name;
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

namespace {

// An alpha element the file cannot give is not used: info says why, and
// convert writes RGB, as the importer delivers no alpha for it.
TEST(ElementInfo, AlphaElementNotUsedIsSaidAndLeftOut) {
    TempDir dir;
    for (const fixture::ElementCase& c : fixture::ElementCases()) {
        if (c.alphaNotUsed.empty()) continue;
        const std::string path = dir / c.name;
        fixture::WriteFile(path, c.file);
        const SplitResult human = RunSeparately("info " + Quote(path));
        EXPECT_EQ(human.status, 0) << c.name << "\n" << human.err;
        EXPECT_THAT(human.out, HasSubstr("alpha           none (element 2 alpha not used: " + c.alphaNotUsed + ")"))
            << c.name;
        const RunResult r = RunImporthost("convert " + Quote(path) + " " + Quote(dir / "out.png"));
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out;
        EXPECT_EQ(ReadPng(dir / "out.png").channels, 3) << c.name;
    }
}

// The element count the header holds, when it is past what it has room for,
// and what is read; the orientation field, and that frames come as stored.
TEST(ElementInfo, ElementCountAndOrientation) {
    TempDir dir;
    std::vector<uint8_t> file = WithElements({{4, 10}});
    fixture::Poke16(file, fixture::kElementCountField, 65535, ByteOrder::BigEndian);
    fixture::WriteFile(dir / "count.dpx", file);
    const SplitResult count = RunSeparately("info " + Quote(dir / "count.dpx"));
    EXPECT_THAT(count.out, HasSubstr("element count   65535 elements in the header, 1 read\n"));
    EXPECT_EQ(InfoJson(dir / "count.dpx").at("elementCount"), (nlohmann::json{{"header", 65535}, {"read", 1}}));
    const std::string eight = dir / "eight.dpx";
    fixture::WriteFile(eight, WithElements({{4, 10}, {4, 10}, {4, 10}, {4, 10}, {4, 10}, {4, 10}, {4, 10}}));
    EXPECT_THAT(RunSeparately("info " + Quote(eight)).out, ::testing::Not(HasSubstr("element count")));
    EXPECT_EQ(InfoJson(eight).at("elementCount"), (nlohmann::json{{"header", 8}, {"read", 8}}));

    constexpr std::size_t kDpxOrientation = 768, kCineonOrientation = 192;
    const struct {
        fixture::FileFormat format;
        uint16_t code;
        const char* line;
    } cases[] = {
        {fixture::FileFormat::DPX, 0, "orientation     0 (left to right, top to bottom)\n"},
        {fixture::FileFormat::DPX, 1, "orientation     1 (right to left, top to bottom: delivered as stored)\n"},
        {fixture::FileFormat::DPX, 2, "orientation     2 (left to right, bottom to top: delivered as stored)\n"},
        {fixture::FileFormat::DPX, 7, "orientation     7 (bottom to top, right to left: delivered as stored)\n"},
        {fixture::FileFormat::DPX, 9, "orientation     9 (not a known orientation: delivered as stored)\n"},
        {fixture::FileFormat::DPX, 0xFFFF, "orientation     65535 (undefined: delivered as stored)\n"},
        {fixture::FileFormat::Cineon, 0, "orientation     0 (left to right, top to bottom)\n"},
        {fixture::FileFormat::Cineon, 1, "orientation     1 (left to right, bottom to top: delivered as stored)\n"},
        {fixture::FileFormat::Cineon, 4, "orientation     4 (top to bottom, left to right: delivered as stored)\n"},
    };
    for (const auto& c : cases) {
        fixture::PictureRecipe s;
        s.format = c.format;
        const bool cineon = c.format == fixture::FileFormat::Cineon;
        std::vector<uint8_t> bytes = s.Build();
        if (cineon) fixture::Poke8(bytes, kCineonOrientation, static_cast<uint8_t>(c.code));
        else fixture::Poke16(bytes, kDpxOrientation, c.code, s.byteOrder);
        const std::string path = dir / (cineon ? "o.cin" : "o.dpx");
        fixture::WriteFile(path, bytes);
        EXPECT_THAT(RunSeparately("info " + Quote(path)).out, HasSubstr(c.line)) << c.line;
        const auto j = InfoJson(path).at("orientation");
        EXPECT_EQ(j.at("code"), c.code);
        EXPECT_EQ(j.at("deliveredAsStored"), c.code != 0) << c.line;
    }
}

} // namespace
