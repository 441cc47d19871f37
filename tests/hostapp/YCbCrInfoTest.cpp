// info names the matrix and range a YCbCr element is converted with, by the
// importer's own rule, and why float YCbCr is not read.
#include "DpxFixture.h"
#include "ElementReport.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include "formats/ClipFormat.h"
#include "hostlib/importer/ImageElements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Every colorimetric code names the matrix the importer converts with.
TEST(YCbCrInfo, MatrixByTheImportersRule) {
    fixture::PictureRecipe picture;
    picture.byteOrder = fixture::ByteOrder::LittleEndian;  // the importer examines headers in machine order
    picture.descriptor = 102;
    std::vector<uint8_t> file = picture.Build();
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        fixture::Poke8(file, 780 + 22, static_cast<uint8_t>(code));
        std::array<uint8_t, 2048> header;
        std::memcpy(header.data(), file.data(), header.size());
        const ClipFormat importer = ExamineClipFormat(header.data(), static_cast<int64_t>(file.size()));
        ASSERT_EQ(importer.result, 0);
        const hostlib::importer::ElementChoice host = hostlib::importer::DpxElements(header, false, file.size());
        EXPECT_EQ(YCbCrConversion(host.elements[0]),
                  importer.picture.rec601 ? "Rec. 601, video range" : "Rec. 709, video range");
    }
    file = picture.Build();
    fixture::Poke8(file, 780 + 20, 50);  // RGB
    std::array<uint8_t, 2048> header;
    std::memcpy(header.data(), file.data(), header.size());
    EXPECT_EQ(YCbCrConversion(hostlib::importer::DpxElements(header, false, file.size()).elements[0]), "");
}

nlohmann::json Info(const fs::path& path) {
    return nlohmann::json::parse(RunSeparately("info --json " + Quote(path)).out).at(0);
}

TEST(YCbCrInfo, ElementLineAndJson) {
    const fs::path rules = fs::path(IMPORTER_TEST_DATA_DIR) / "rules";
    TempDir dir;
    const struct {
        fs::path file;
        const char* conversion;  // empty: none
    } cases[] = {
        {rules / "ycbcr-constants-rec601-444-8.dpx", "Rec. 601, video range"},
        {rules / "ycbcr-constants-rec709-422-10.dpx", "Rec. 709, video range"},
        {rules / "nan-in-float-rgba-under-a-converting-table.dpx", ""},
        {fs::path(IMPORTER_TEST_DATA_DIR) / "bad" / "float-ycbcr.dpx", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const fs::path path = dir / c.file.filename();
        fs::copy_file(c.file, path);
        const std::string text = RunSeparately("info " + Quote(path)).out;
        const auto element = Info(path).at("elements").at(0);
        if (*c.conversion) {
            EXPECT_THAT(text, HasSubstr(std::string(", ") + c.conversion + ", data at 2048 (the picture)"));
            EXPECT_EQ(element.at("ycbcr"), c.conversion);
        } else {
            EXPECT_THAT(text, Not(HasSubstr("video range")));
            EXPECT_FALSE(element.contains("ycbcr"));
        }
    }
    const SplitResult refused = RunSeparately("info " + Quote(dir / "float-ycbcr.dpx"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.out, HasSubstr("not read        element 1 bit depth 32 (float YCbCr)"));
}

} // namespace
