// importhost as a person uses it: the commands, their output, exit status
// and the files they leave.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Status 2 marks a command line that cannot be run at all: an unknown flag, no command, or convert
// with only one path. A clip that fails in a run that did start gives 1, as the tests below
// expect.
TEST(Importhost, HelpVersionAndBadArguments) {
    EXPECT_EQ(RunImporthost("--help").status, 0);
    auto v = RunImporthost("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_THAT(v.out, HasSubstr("importhost"));
    auto bad = RunImporthost("--no-such-flag");
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.out, HasSubstr("Usage: importhost"));
    EXPECT_EQ(RunImporthost("").status, 2);
    EXPECT_EQ(RunImporthost("convert onlyone").status, 2);
}

TEST(Importhost, FormatsFromResourcesAndSelector) {
    auto r = RunImporthost("formats");
    ASSERT_EQ(r.status, 0) << r.out;
    // One expectation for each string, so a failure names the string that is missing instead of
    // rejecting the whole listing.
    for (const char* s : {"Cineon/DPX File", "DPX", "dpx, cin", "0x00445058", "0xE010", "IMPT", "DPX@"})
        EXPECT_THAT(r.out, HasSubstr(s));
}

// Follows one clip through three states of its settings file: absent, stored by settings --ok, and
// overwritten with bytes that are no valid record. The order matters, since each step starts from
// what the one before left on disk.
TEST(Importhost, InfoAndTheSettingsFile) {
    TempDir dir;
    fixture::PictureRecipe picture;
    picture.width = 32;
    picture.height = 8;
    // Packed decimal, two digits to a byte: 0x01234512 reads 01:23:45:12, the text that both
    // reports must show.
    picture.timeCode = 0x01234512;
    picture.frameRate = 24.0f;
    const std::string clip = dir / "a.dpx";
    picture.WriteTo(clip);

    auto first = RunImporthost("info " + Quote(clip));
    ASSERT_EQ(first.status, 0) << first.out;
    for (const char* s : {"DPX, big-endian", "32 x 8", "10, filled", "0 (can be decoded)", "01:23:45:12",
                          "Full Range", "none stored; the importer's defaults for this run"})
        EXPECT_THAT(first.out, HasSubstr(s)) << first.out;
    // The record made for the clip lives for the run; only settings saves it.
    EXPECT_FALSE(std::filesystem::exists(clip + ".dpxsettings"));
    // The record goes beside the clip under its full name with the suffix added, so a.dpx gives
    // a.dpx.dpxsettings.
    ASSERT_EQ(RunImporthost("settings --ok " + Quote(clip)).status, 0);
    ASSERT_TRUE(std::filesystem::exists(clip + ".dpxsettings"));
    EXPECT_EQ(std::filesystem::file_size(clip + ".dpxsettings"), 32u);

    auto second = RunImporthost("info --json " + Quote(clip));
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_THAT(second.out, HasSubstr("\"settingsState\":\"stored\""));
    EXPECT_THAT(second.out, HasSubstr("\"width\":32"));
    EXPECT_THAT(second.out, HasSubstr("\"timecode\":{\"text\":\"01:23:45:12\",\"rate\":0,\"scale\":1001,\"valid\":true}"));

    // A damaged record is reported and left as it is.
    const std::vector<uint8_t> damaged = {9, 0, 0, 0, 1, 2, 3};
    fixture::WriteFile(clip + ".dpxsettings", damaged);
    auto third = RunImporthost("info " + Quote(clip));
    EXPECT_THAT(third.out, HasSubstr("damaged"));
    // A byte-for-byte comparison, because info must neither repair the record nor replace it with
    // defaults.
    EXPECT_EQ(fixture::ReadFile(clip + ".dpxsettings"), damaged);
}

TEST(Importhost, InfoNamesEachBadFileAndGoesOn) {
    TempDir dir;
    fixture::PictureRecipe picture;
    picture.WriteTo(dir / "good.dpx");
    fixture::WriteFile(dir / "text.dpx", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
    // The two bad files come before the good one, so the good clip's report proves that the run
    // went on past both failures. The status is still 1.
    auto r = RunImporthost("info " + Quote(dir / "missing.dpx") + " " + Quote(dir / "text.dpx") + " " +
                           Quote(dir / "good.dpx"));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("missing.dpx: no such file or directory"));
    EXPECT_THAT(r.out, HasSubstr("text.dpx: not a DPX or Cineon file"));
    EXPECT_THAT(r.out, HasSubstr("0 (can be decoded)"));
}

TEST(Importhost, SettingsCannotBeSavedInAReadOnlyFolder) {
    // Permission bits do not stop root, so the save would succeed and the test would fail for no
    // reason.
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    TempDir dir;
    fixture::PictureRecipe picture;
    picture.WriteTo(dir / "ro.dpx");
    // Read and execute let the clip be found and opened, while without write permission no file
    // can be created beside it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto info = RunImporthost("info " + Quote(dir / "ro.dpx"));
    auto save = RunImporthost("settings " + Quote(dir / "ro.dpx") + " --preset video --ok");
    // Restored before the expectations, since files cannot be removed from a folder that lacks
    // write permission.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(info.status, 0);
    EXPECT_THAT(info.out, Not(HasSubstr("warning")));  // reading never tries to save
    EXPECT_EQ(save.status, 1);
    EXPECT_THAT(save.out, HasSubstr("could not be saved"));
}

// Reads a PNG through libpng's simplified interface. The channel count and depth describe the file
// itself, but the samples returned are converted to 8-bit RGBA, four to a pixel, and merely
// widened to 16-bit integers. If the file cannot be opened the result is empty and the output
// arguments keep their values.
std::vector<uint16_t> ReadPng(const std::string& path, int& w, int& h, int& channels, int& depth) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint16_t> out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    // The simplified interface flags a 16-bit file as linear, and that flag is the only sign of
    // depth it gives. It has to be read before the format is replaced below.
    depth = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8;
    // Must precede PNG_IMAGE_SIZE, which works from the format: 16 x 3 pixels in RGBA need 192
    // bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, px.data(), 0, nullptr);
    out.assign(px.begin(), px.end());
    return out;
}

TEST(Importhost, ConvertToPngAndExrTopRowFirst) {
    TempDir dir;
    fixture::PictureRecipe picture;
    picture.width = 16;
    picture.height = 3;
    // All 48 pixels are black except the one set next, so its place in the output shows the row
    // order.
    picture.codes.assign(16 * 3, fixture::Code{0, 0, 0});
    picture.codes[0] = {1023, 0, 0};  // first file row, first pixel: red
    picture.WriteTo(dir / "in.dpx");

    auto png = RunImporthost("convert " + Quote(dir / "in.dpx") + " " + Quote(dir / "out.png") + " --depth 8");
    ASSERT_EQ(png.status, 0) << png.out;
    int w = 0, h = 0, channels = 0, depth = 0;
    auto px = ReadPng(dir / "out.png", w, h, channels, depth);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 3);
    EXPECT_EQ(px[0], 255);  // top-left is the file's first pixel
    EXPECT_EQ(px[1], 0);
    // With four samples to a pixel and 16 pixels to a row, index 64 is the red of the second row's
    // first pixel. An image written bottom row first would have its red at index 128 and 0 at
    // index 0.
    EXPECT_EQ(px[4 * 16], 0);

    auto exr = RunImporthost("convert " + Quote(dir / "in.dpx") + " " + Quote(dir / "out.exr"));
    ASSERT_EQ(exr.status, 0) << exr.out;
    Imf::InputFile file((dir / "out.exr").c_str());
    // The data window's bounds are inclusive, hence the + 1.
    const auto dw = file.header().dataWindow();
    ASSERT_EQ(dw.max.x - dw.min.x + 1, 16);
    std::vector<float> red(16 * 3);
    Imf::FrameBuffer fb;
    // OpenEXR places a pixel at base + x * 4 + y * 64 bytes here, so red[16] is the start of the
    // second row. Channels without a slice are not read.
    fb.insert("R", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(red.data()), sizeof(float), sizeof(float) * 16));
    file.setFrameBuffer(fb);
    file.readPixels(dw.min.y, dw.max.y);
    EXPECT_FLOAT_EQ(red[0], 1.0f);
    EXPECT_FLOAT_EQ(red[16], 0.0f);

    // Nothing but the two images is left behind: no temporary files.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".partial-")));
        ++entries;
    }
    EXPECT_EQ(entries, 3);  // in.dpx, out.png, out.exr: no settings file either
}

TEST(Importhost, ConvertFailureNamesTheFileAndTheCode) {
    TempDir dir;
    fixture::PictureRecipe picture;
    // The file itself is written normally; a depth of 64 bits is what the importer refuses.
    picture.bitSize = 64;
    picture.WriteTo(dir / "double.dpx");
    auto r = RunImporthost("convert " + Quote(dir / "double.dpx") + " " + Quote(dir / "x.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("double.dpx"));
    EXPECT_THAT(r.out, HasSubstr("code 35"));
    // A refused conversion must not leave an empty or partial image under the name asked for.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

} // namespace

namespace {

// The bundled samples, as the README's main job shows them.
TEST(Importhost, InfoOnTheBundledSamples) {
    TempDir dir;
    std::string args;
    for (const char* name : {"colour_chart_10bit_be.dpx", "gradients_10bit_packed_le.dpx", "colour_bars_16bit.dpx",
                             "grey_ramp_log.cin"}) {
        // Working on copies keeps any settings file out of the source tree, and an earlier record
        // there cannot affect the states checked below.
        std::filesystem::copy_file(std::string(IMPORTER_SOURCE_DIR) + "/samples/" + name, dir / name);
        args += " " + Quote(dir / name);
    }
    auto text = RunImporthost("info" + args);
    ASSERT_EQ(text.status, 0) << text.out;
    for (const char* s : {"DPX, big-endian", "10, packed", "DPX, little-endian", "bit depth       16",
                          "Cineon, big-endian"})
        EXPECT_THAT(text.out, HasSubstr(s));
    auto json = RunImporthost("info --json" + args);
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(json.out.front(), '[');
    EXPECT_THAT(json.out, HasSubstr("\"settingsState\":\"none stored\""));  // the first run saved nothing
    // The quote directly before the word stored keeps this from matching "none stored", which the
    // line above requires.
    EXPECT_THAT(json.out, Not(HasSubstr("\"settingsState\":\"stored\"")));
}

} // namespace
