// DPX files ffmpeg wrote (tests/data/ffmpeg): its image starts at byte 1664,
// inside the television header, and its 16-bit codes are compared with its
// own decode of the same files.
#include "ImageReadBack.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include "DpxFixture.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string DataFile(const std::string& name) { return std::string(IMPORTER_TEST_DATA_DIR) + "/ffmpeg/" + name; }

// A copy in a folder of the test's own, so nothing lands beside the data.
std::string CopyOf(const TempDir& dir, const std::string& name) {
    std::filesystem::copy_file(DataFile(name), dir / name);
    return dir / name;
}

int Shell(const std::string& command) {
    const int st = std::system(command.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The header's time code and rate lie in the pixels: no time code, the rate
// 24 assumed, alike in info, --json, --progress and the raw-stream arguments,
// and no rate in the EXR.
TEST(FfmpegWritten, NoTimeCodeOrRateFromPixelBytes) {
    TempDir dir;
    const std::string clip = CopyOf(dir, "rate-in-pixels.dpx");

    const RunResult info = RunImporthost("info " + Quote(clip));
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_THAT(info.out, HasSubstr("time code and frame rate are not in the header"));
    EXPECT_THAT(info.out, Not(HasSubstr("time code       ")));
    EXPECT_THAT(info.out, HasSubstr("-r 24, 24 fps assumed"));

    const RunResult json = RunImporthost("info --json " + Quote(clip));
    ASSERT_EQ(json.status, 0) << json.out;
    const auto j = nlohmann::json::parse(json.out).at(0);
    EXPECT_TRUE(j.at("timecode").is_null());
    EXPECT_EQ(j.at("frameRate"), 0.0);
    EXPECT_EQ(j.at("ffmpegInput").at("rate"), "24");
    EXPECT_EQ(j.at("ffmpegInput").at("rateAssumed"), true);

    ASSERT_EQ(RunImporthost("convert " + Quote(clip) + " " + Quote(dir / "f.exr") + " --progress " +
                            Quote(dir / "progress.txt")).status, 0);
    const auto progress = fixture::ReadFile(dir / "progress.txt");
    EXPECT_THAT(std::string(progress.begin(), progress.end()), HasSubstr("out_time_us=41667"));
    const ExrRead exr = ReadExr(dir / "f.exr");
    EXPECT_FALSE(exr.framesPerSecond);
    EXPECT_FALSE(exr.timecode);
}

// 16-bit to 16-bit is lossless: every code comes out as ffmpeg decodes it,
// in a 16-bit PNG and in the rgb48le raw stream, from either byte order.
TEST(FfmpegWritten, SixteenBitCodesComeOutAsThemselves) {
    TempDir dir;
    for (const std::string order : {"be", "le"}) {
        SCOPED_TRACE(order);
        const std::string clip = CopyOf(dir, "noise-16-" + order + ".dpx");
        const auto reference = fixture::ReadFile(DataFile("noise-16-" + order + ".rgb48le"));
        ASSERT_EQ(reference.size(), 32u * 16 * 6);
        std::vector<uint16_t> want(reference.size() / 2);
        for (std::size_t i = 0; i < want.size(); ++i)
            want[i] = static_cast<uint16_t>(reference[2 * i] | reference[2 * i + 1] << 8);

        const std::string png = dir / ("n-" + order + ".png");
        ASSERT_EQ(RunImporthost("convert " + Quote(clip) + " " + Quote(png)).status, 0);
        const PngRead read = ReadPng(png);
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(read.bitDepth, 16);
        ASSERT_EQ(read.channels, 3);
        EXPECT_EQ(read.samples, want);

        const std::string raw = dir / ("n-" + order + ".raw");
        ASSERT_EQ(Shell("'" IMPORTHOST_PATH "' convert " + Quote(clip) + " - --quiet > " + Quote(raw)), 0);
        EXPECT_EQ(fixture::ReadFile(raw), reference);
    }
}

} // namespace
