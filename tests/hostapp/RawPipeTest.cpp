// convert ... - : raw frames on standard output, whole and in frame order,
// with the values the images of the same precision get, read by ffmpeg with
// the input arguments info prints.
#include "DpxFixture.h"
#include "ImageReadBack.h"
#include "PtyImporthost.h"
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// At this size a frame is 768 pixels: 4608 bytes as 16-bit RGB, 2304 as 8-bit and 9216 as float.
// The byte counts and offsets below all follow from these two numbers.
constexpr uint32_t kWidth = 48, kHeight = 16;

// Blue is shifted by 211 * n modulo 1024, which keeps it a 10-bit code. Frames 1 to 6 get shifts
// of 211, 422, 633, 844, 31 and 242, all different, so a swapped or repeated frame shows up as
// wrong values.
fixture::PictureRecipe Frame(int n) {
    fixture::PictureRecipe s;
    s.width = kWidth;
    s.height = kHeight;
    s.codes = fixture::TestPattern(kWidth, kHeight, 10);
    for (auto& c : s.codes) c.b = static_cast<uint16_t>((c.b + 211 * n) % 1024);  // each frame its own picture
    s.frameRate = 24.0f;
    return s;
}

// Numbers start at 1, and the returned path is the #### pattern, not a file that exists. The files
// go into the caller's directory, so that must stay alive while the shot is in use.
std::string WriteShot(const TempDir& dir, int frames) {
    for (int n = 1; n <= frames; ++n) Frame(n).WriteTo(dir / fmt::format("shot.{:04d}.dpx", n));
    return dir / "shot.####.dpx";
}

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Gives -1 when the shell could not be started or was ended by a signal. For a pipeline the status
// is that of its last command only.
int Shell(const std::string& command) {
    const int st = std::system(command.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The casts to uint8_t matter where char is signed: a byte of 0xFF would otherwise widen to -1 and
// set every upper bit. Bytes 34 12 give 0x1234. The caller makes sure that at + 1 is inside the
// string.
uint16_t Le16(const std::string& s, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// Starts at the highest byte and shifts down to the lowest, so the host's byte order plays no
// part: 00 00 80 3F gives 0x3F800000, which is 1.0f.
float LeFloat(const std::string& s, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return std::bit_cast<float>(v);
}

TEST(RawPipe, FramesCarryTheValuesOfImagesOfTheSamePrecision) {
    TempDir dir;
    const std::string shot = WriteShot(dir, 5);
    ASSERT_EQ(RunImporthost("convert " + Quote(shot) + " " + Quote(dir / "p.####.png")).status, 0);
    ASSERT_EQ(RunImporthost("convert --depth 8 " + Quote(shot) + " " + Quote(dir / "q.####.png")).status, 0);
    ASSERT_EQ(RunImporthost("convert " + Quote(shot) + " " + Quote(dir / "e.####.exr")).status, 0);
    const SplitResult rgb48 = RunSeparately("convert --threads 4 " + Quote(shot) + " -");
    const SplitResult rgb24 = RunSeparately("convert --threads 4 --depth 8 " + Quote(shot) + " -");
    const SplitResult planar = RunSeparately("convert --threads 4 --float " + Quote(shot) + " -");
    ASSERT_EQ(rgb48.status, 0) << rgb48.err;
    ASSERT_EQ(rgb24.status, 0) << rgb24.err;
    ASSERT_EQ(planar.status, 0) << planar.err;
    constexpr std::size_t pixels = std::size_t{kWidth} * kHeight;
    // Six bytes a pixel for three 16-bit samples, three for 8-bit and twelve for three floats.
    // These have to be ASSERTs, because the loop below indexes the streams without checking
    // bounds.
    ASSERT_EQ(rgb48.out.size(), 5 * pixels * 6);
    ASSERT_EQ(rgb24.out.size(), 5 * pixels * 3);
    ASSERT_EQ(planar.out.size(), 5 * pixels * 12);
    EXPECT_THAT(rgb48.err, HasSubstr("-f rawvideo -pix_fmt rgb48le -s 48x16 -r 24"));
    EXPECT_THAT(planar.err, HasSubstr("-pix_fmt gbrpf32le"));

    for (int n = 1; n <= 5; ++n) {  // in frame order, whichever thread finished first
        const PngRead p16 = ReadPng(dir / fmt::format("p.{:04d}.png", n));
        const PngRead p8 = ReadPng(dir / fmt::format("q.{:04d}.png", n));
        const ExrRead exr = ReadExr(dir / fmt::format("e.{:04d}.exr", n));
        ASSERT_TRUE(p16.ok && p8.ok);
        const std::size_t frame = static_cast<std::size_t>(n - 1);
        // Counted rather than expected one by one, so a bad frame gives one failure instead of
        // thousands.
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < pixels * 3; ++i) {
            // The sample index is doubled into a byte offset: the first sample of frame 2 is at (1
            // * 768 * 3 + 0) * 2 = 4608.
            mismatches += Le16(rgb48.out, (frame * pixels * 3 + i) * 2) != p16.samples[i];
            mismatches += static_cast<uint8_t>(rgb24.out[frame * pixels * 3 + i]) != p8.samples[i];
            // Planes G, B, R of the frame; the EXR interleaves R, G, B.
            const std::size_t pixel = i / 3, channel = i % 3, plane = (channel + 2) % 3;
            // Red, green and blue (channels 0, 1, 2) map to planes 2, 0 and 1. For i = 3 in frame
            // 1, the red of pixel 1, the offset is (2 * 768 + 1) * 4 = 6148.
            mismatches += LeFloat(planar.out, ((frame * 3 + plane) * pixels + pixel) * 4) != exr.rgb[i];
        }
        EXPECT_EQ(mismatches, 0u) << "frame " << n;
    }
}

TEST(RawPipe, FramesThatCannotJoinTheStreamAreNamedAndLeftOut) {
    TempDir dir;
    const std::string shot = WriteShot(dir, 4);
    auto wider = Frame(3);
    wider.width = 64;
    // The 768 codes made for 48 x 16 would not cover the 1024 pixels of 64 x 16.
    wider.codes.clear();  // the test pattern of the new size
    wider.WriteTo(dir / "shot.0003.dpx");
    std::filesystem::remove(dir / "shot.0002.dpx");
    const SplitResult r = RunSeparately("convert " + Quote(shot) + " -");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("shot.0002.dpx: missing"));
    EXPECT_THAT(r.err, HasSubstr("shot.0003.dpx: 64 x 16, not the stream's 48 x 16; left out of the stream"));
    EXPECT_EQ(r.out.size(), 2 * std::size_t{kWidth} * kHeight * 6);  // frames 1 and 4, each whole
}

// A reader that stops early: only frames written whole are logged and
// counted, and the run fails (the reader may have failed).
TEST(RawPipe, AReaderThatStopsEarlyGetsNoFrameLoggedThatItDidNotTake) {
    TempDir dir;
    for (int n = 1; n <= 4; ++n) {
        fixture::PictureRecipe s;
        s.width = 512;  // a frame of 1.5 MB, more than a pipe holds
        s.height = 512;
        s.WriteTo(dir / fmt::format("big.{:04d}.dpx", n));
    }
    const std::string err = dir / "err.txt", status = dir / "status.txt";
    // The pipeline's own status is that of head, so the subshell saves importhost's in a file.
    // Death by SIGPIPE would be recorded there as 141, so the 1 expected below also shows that
    // importhost ended by itself.
    ASSERT_EQ(Shell("( " + Quote(IMPORTHOST_PATH) + " convert --threads 2 " + Quote(dir / "big.####.dpx") + " - 2>" +
                    Quote(err) + "; echo $? >" + Quote(status) + " ) | head -c 1000 >/dev/null"),
              0);
    const auto said = fixture::ReadFile(err);
    const std::string text(said.begin(), said.end());
    const auto st = fixture::ReadFile(status);
    EXPECT_EQ(std::string(st.begin(), st.end()), "1\n") << text;
    EXPECT_THAT(text, ::testing::Not(HasSubstr("-> standard output"))) << text;
    // Zero is certain because head leaves after 1000 bytes and the pipe cannot hold the rest of
    // the first frame.
    EXPECT_THAT(text, HasSubstr("the reader closed standard output after 0 frames")) << text;
}

// Raw frames into a terminal would garble it: refused (exit 2) before any
// clip is read, as gzip refuses; a dry run's listing still goes there.
TEST(RawPipe, RawFramesAreRefusedToATerminal) {
    TempDir dir;
    const std::string shot = WriteShot(dir, 2);
    PtyImporthost raw({"convert", shot, "-"});
    // Finish comes before Output, since it is what collects the text while waiting for the child.
    EXPECT_EQ(raw.Finish(), 2) << raw.Output();
    EXPECT_THAT(raw.Output(), HasSubstr("raw frames are not written to a terminal"));
    // A single raw frame is 4608 bytes, so this bound shows that none reached the terminal.
    EXPECT_LT(raw.Output().size(), 400u) << raw.Output();
    PtyImporthost dry({"convert", "--dry-run", shot, "-"});
    EXPECT_EQ(dry.Finish(), 0) << dry.Output();
    EXPECT_THAT(dry.Output(), HasSubstr("-> standard output"));
}

TEST(RawPipe, AShotThroughFfmpegRoundTripsExactly) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string shot = WriteShot(dir, 6);
    const std::string raw = dir / "direct.rgb", back = dir / "back.rgb", movie = dir / "review.mkv";
    const std::string importhost = Quote(IMPORTHOST_PATH);
    ASSERT_EQ(Shell(importhost + " convert --quiet " + Quote(shot) + " - > " + Quote(raw)), 0);
    // The arguments info prints for the shot are the ones ffmpeg reads the stream with.
    const SplitResult info = RunSeparately("info " + Quote(shot));
    const auto at = info.out.find("-f rawvideo");
    ASSERT_NE(at, std::string::npos) << info.out;
    // Takes the text from -f rawvideo up to the next " (", leaving out the remark in brackets, so
    // it can be pasted into the ffmpeg command as it is.
    const std::string input = info.out.substr(at, info.out.find(" (", at) - at);
    EXPECT_EQ(input, "-f rawvideo -pix_fmt rgb48le -s 48x16 -r 24");
    // FFV1 is lossless, so the decoded frames can be compared byte for byte. The status checked
    // here is ffmpeg's, the last in the pipeline.
    ASSERT_EQ(Shell(importhost + " convert --quiet --threads 3 " + Quote(shot) + " - | ffmpeg -nostdin -v error " +
                    input + " -i - -c:v ffv1 -y " + Quote(movie)),
              0);
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -i " + Quote(movie) + " -f rawvideo -pix_fmt rgb48le -y " + Quote(back)), 0);
    const auto direct = fixture::ReadFile(raw), decoded = fixture::ReadFile(back);
    // Six frames make 27648 bytes. Without this check two empty files would compare equal and
    // pass.
    ASSERT_EQ(direct.size(), 6 * std::size_t{kWidth} * kHeight * 6);
    EXPECT_TRUE(direct == decoded) << "the movie's frames differ from the stream's";
}

} // namespace
