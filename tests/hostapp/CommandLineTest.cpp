// importhost as a command-line tool: its errors and exit statuses, what goes
// to standard output and standard error, resuming and refusing, progress for
// scripts, and what info tells a pipeline.
#include "CommandTable.h"
#include "DpxFixture.h"
#include "PtyImporthost.h"
#include "RunImporthost.h"
#include "RunSeparately.h"
#include "TempDir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

fixture::PictureRecipe Picture(int n = 0) {
    fixture::PictureRecipe s;
    s.width = 32;
    s.height = 8;
    s.codes = fixture::TestPattern(s.width, s.height, 10);
    for (auto& c : s.codes) c.g = static_cast<uint16_t>((c.g + 101 * n) % 1024);
    s.frameRate = 24.0f;
    s.timeCode = 0x01000000u | static_cast<uint32_t>((n / 10) << 4 | (n % 10));
    return s;
}

std::string Shot(const TempDir& dir, int first, int last, const char* stem = "shot") {
    for (int n = first; n <= last; ++n) Picture(n).WriteTo(dir / fmt::format("{}.{:04d}.dpx", stem, n));
    return dir / fmt::format("{}.####.dpx", stem);
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).string() + ":" + (e.is_regular_file() ? std::to_string(e.file_size()) : "dir"));
    return names;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(CommandLine, ErrorsAndExitStatuses) {
    TempDir dir;
    const std::string clip = dir / "clip.dpx";
    Picture().WriteTo(clip);
    const std::string shot = Shot(dir, 1, 3);
    // A DPX file named like an image: converting it onto itself is refused.
    Picture().WriteTo(dir / "disguised.png");
    const auto disguised = fixture::ReadFile(dir / "disguised.png");
    // ... also when another name leads to it.
    fs::create_hard_link(dir / "disguised.png", dir / "linked.png");
    std::vector<uint8_t> shortDpx = Picture().Build();
    shortDpx.resize(100);
    fixture::WriteFile(dir / "short.dpx", shortDpx);
    fixture::PictureRecipe cineon;
    cineon.format = fixture::FileFormat::Cineon;
    std::vector<uint8_t> shortCin = cineon.Build();
    shortCin.resize(1000);
    fixture::WriteFile(dir / "short.cin", shortCin);
    fs::create_directory(dir / "folder.dpx");
    const std::string q = Quote(clip);

    RunTable({
        // Named, with the usage of the command the error is in.
        {"--bogus", 2, {"unknown option --bogus", "Usage: importhost [OPTIONS]"}, {"subcommand is required"}},
        {"frobnicate", 2, {"unknown command frobnicate"}},
        {"", 2, {"a command is required"}},
        {"info --bogus " + q, 2, {"unknown option --bogus", "Usage: importhost info [OPTIONS] FILE..."}},
        {"convert " + q, 2, {"Usage: importhost convert [OPTIONS] INPUT OUTPUT"}},
        {"convert --threads -3 " + q + " " + Quote(dir / "o.png"), 2,
         {"--threads must be a whole number of 0 or more, not -3", "Usage: importhost convert"}, {"179769"}},
        {"bench --frames 0 " + q, 2, {"--frames must be a whole number of 1 or more"}},
        {"info --threads 99999999999999999999 " + q, 2, {"--threads is too large"}},
        {"convert --layout rgb12 " + q + " " + Quote(dir / "o.png"), 2, {"--layout must be one of bgra8"}},
        {"convert " + q + " " + Quote(dir / "o.tif"), 2, {"must end in .png or .exr, or be -"}},
        {"convert " + Quote(dir / "disguised.png") + " " + Quote(dir / "disguised.png"), 2, {"is both input and output"}},
        {"convert " + Quote(dir / "disguised.png") + " " + Quote(dir / "linked.png"), 2, {"is both input and output"}},
        {"convert --frames 1-99999999999999999999 " + Quote(shot) + " " + Quote(dir / "o.####.png"), 2, {"--frames"}},
        {"convert --skip-existing --no-clobber " + q + " " + Quote(dir / "o.png"), 2, {"exclude each other"}},
        {"convert --progress - " + q + " -", 2, {"--progress -"}},
        {"convert --half " + q + " -", 2, {"--half is for EXR"}},
        {"info --pixel 3 " + q, 2, {"--pixel takes X,Y"}},
        {"info --stats " + Quote(shot), 2, {"describe single files"}},
        // The output folder, checked once before any frame.
        {"convert " + Quote(shot) + " " + Quote(dir / "nofolder/o.####.png"), 2,
         {"nofolder: the output folder does not exist\n"}, {"shot.0001", "Usage"}},
        {"convert " + q + " " + Quote(dir / "nofolder/o.png"), 2, {"nofolder: the output folder does not exist"}},
        {"convert " + q + " " + Quote(dir / "clip.dpx/o.png"), 2, {"clip.dpx: the output folder is not a folder"}},
        // What failed, in the system's words; status 1.
        {"info " + Quote(dir / "none.dpx"), 1, {"none.dpx: no such file or directory"}},
        {"info " + Quote(dir / "folder.dpx"), 1, {"folder.dpx: is a directory"}},
        {"convert " + Quote(dir / "none.dpx") + " " + Quote(dir / "o.png"), 1, {"no such file or directory"}},
        {"info " + Quote(dir / "short.dpx"), 1, {"too short to be a DPX file: 100 bytes"}, {"bit depth"}},
        {"info " + Quote(dir / "short.cin"), 1, {"too short to be a Cineon file: 1000 bytes"}},
        {"info --pixel 32,0 " + q, 1, {"pixel 32,0 is outside the 32 x 8 picture"}},
        {"--help", 0, {"Usage: importhost", "Exit status: 0 all done", "1 some clip", "2 wrong before", "130"}},
        {"convert --help", 0, {"--no-clobber", "--dry-run", "--progress", "Exit status"}},
        // A shot pattern for bench too.
        {"bench --frames 5 " + Quote(shot), 0, {"5 frames of 3 files"}},
        // Its floors run on every allowed CPU, so a thread sanitizer run sees their writes.
        {"bench --frames 2 " + q, 0, {"2 frames as", "read+write floor"}},
    });
    EXPECT_EQ(fixture::ReadFile(dir / "disguised.png"), disguised);
    EXPECT_FALSE(fs::exists(dir / "o.png"));
    EXPECT_FALSE(fs::exists(dir / "nofolder"));

    if (geteuid() != 0) {  // root reads anything
        const std::string locked = dir / "locked.dpx";
        Picture().WriteTo(locked);
        fs::permissions(locked, fs::perms::none);
        RunTable({{"info " + Quote(locked), 1, {"locked.dpx: permission denied"}}});
    }
}

// Every help spells a choice one way: a|b|c.
TEST(CommandLine, HelpSpellsChoicesOneWay) {
    RunTable({
        {"settings --help", 0, {"--preset TEXT:standard|video|full-range|over-range", "--wait FLOAT:0 or more",
                                "log=on|off, units=8bpc|16bpc|decimal"}, {"{", "input-black, "}},
        {"convert --help", 0, {"--depth INT:8|16", "none|rle|zips|zip|piz|pxr24|b44|b44a|dwaa|dwab"}, {"{"}},
        {"farm submit --help", 0, {"--preset TEXT:standard|video|full-range|over-range"}, {"{"}},
        {"bench --help", 0, {"--layout TEXT:bgra8|bgra32f|bgra15u|rgb10"}, {"{"}},
        {"convert --layout rgb12 a.dpx b.png", 2, {"--layout must be one of bgra8|bgra32f|bgra15u|rgb10, not rgb12"}},
    });
}

TEST(CommandLine, OddNamesOpen) {
    TempDir dir;
    // Names that exist are those files, % and # or not.
    Picture().WriteTo(dir / "take%1.dpx");
    Picture().WriteTo(dir / "shot#1.dpx");
    // A Latin-1 name from an old scanner: not UTF-8.
    const std::string latin1 = dir / "caf\xE9 \"1\".dpx";
    Picture().WriteTo(latin1);
    RunTable({
        {"info " + Quote(dir / "take%1.dpx"), 0, {"32 x 8"}},
        {"info " + Quote(dir / "shot#1.dpx"), 0, {"32 x 8"}},
        {"convert " + Quote(dir / "take%1.dpx") + " " + Quote(dir / "t.png"), 0, {"-> "}},
        {"info " + Quote(latin1), 0, {"32 x 8", "0 (can be decoded)"}},
    });
    const SplitResult json = RunSeparately("info --json " + Quote(latin1));
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json parsed;
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(json.out)) << json.out;
    const auto& clip = parsed.at(0);
    EXPECT_EQ(clip.at("width"), 32);
    EXPECT_THAT(clip.at("file").get<std::string>(), HasSubstr("caf\xEF\xBF\xBD \"1\".dpx"));
    // The bytes, percent-encoded, give the very names back.
    auto decode = [](const std::string& encoded) {
        std::string bytes;
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] == '%') {
                bytes += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                bytes += encoded[i];
            }
        }
        return bytes;
    };
    EXPECT_EQ(decode(clip.at("fileBytes")), latin1);
    EXPECT_EQ(decode(clip.at("settingsFileBytes")), latin1 + ".dpxsettings");
    // A UTF-8 name needs no bytes of its own.
    const SplitResult plain = RunSeparately("info --json " + Quote(dir / "take%1.dpx"));
    EXPECT_THAT(plain.out, Not(HasSubstr("fileBytes")));
}

TEST(CommandLine, StandardOutputCarriesOnlyData) {
    TempDir dir;
    const std::string shot = Shot(dir, 1, 12);
    const SplitResult run = RunSeparately("convert --threads 4 " + Quote(shot) + " " + Quote(dir / "o.####.png"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const auto lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 13u) << run.err;
    for (int n = 1; n <= 12; ++n)  // frame order, whichever thread finished first
        EXPECT_THAT(lines[static_cast<std::size_t>(n - 1)], HasSubstr(fmt::format("shot.{:04d}.dpx -> ", n)));
    EXPECT_THAT(lines.back(), HasSubstr("12 frames: 12 converted, 0 skipped, 0 failed"));
    // The rate of the frames converted, from the seconds the line gives.
    double seconds = 0, fps = 0;
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "12 frames: 12 converted, 0 skipped, 0 failed in %lf s, %lf fps",
                          &seconds, &fps), 2) << lines.back();
    if (seconds >= 0.1) {
        EXPECT_NEAR(fps, 12 / seconds, 0.1 * fps);
    }

    const SplitResult again = RunSeparately("convert --skip-existing " + Quote(shot) + " " + Quote(dir / "o.####.png"));
    EXPECT_EQ(again.out, "");
    EXPECT_THAT(again.err, HasSubstr("shot.0003.dpx -> " + dir / "o.0003.png skipped"));
    EXPECT_THAT(Lines(again.err).back(), HasSubstr("0 converted, 12 skipped"));
    EXPECT_THAT(Lines(again.err).back(), Not(HasSubstr("fps"))) << "no rate without a frame converted";

    const SplitResult one = RunSeparately("convert --frames 5 " + Quote(shot) + " " + Quote(dir / "p.####.png"));
    EXPECT_THAT(one.err, HasSubstr("1 frame: 1 converted"));

    const SplitResult info = RunSeparately("info " + Quote(dir / "shot.0001.dpx"));
    EXPECT_EQ(info.status, 0);
    EXPECT_THAT(info.out, HasSubstr("32 x 8"));
    EXPECT_EQ(info.err, "");
}

TEST(CommandLine, ResumingRefusingAndDryRuns) {
    TempDir dir;
    const std::string clip = dir / "clip.dpx";
    Picture().WriteTo(clip);
    const std::string out = dir / "clip.png";
    // A single clip resumes too; a zero-byte leftover is no image.
    fixture::WriteFile(out, std::vector<uint8_t>{});
    RunTable({{"convert --skip-existing " + Quote(clip) + " " + Quote(out), 0, {"clip.png"}, {"skipped"}}});
    ASSERT_GT(fs::file_size(out), 0u);
    const auto image = fixture::ReadFile(out);
    RunTable({
        {"convert --skip-existing " + Quote(clip) + " " + Quote(out), 0, {"skipped"}},
        {"convert --no-clobber " + Quote(clip) + " " + Quote(out), 1, {"clip.png is there; --no-clobber leaves it"}},
    });
    EXPECT_EQ(fixture::ReadFile(out), image);

    // A shot: the frames whose image is there are refused, the rest written.
    const std::string shot = Shot(dir, 1, 3);
    Picture().WriteTo(dir / "x.0002.png");  // any bytes
    const auto kept = fixture::ReadFile(dir / "x.0002.png");
    RunTable({{"convert --no-clobber " + Quote(shot) + " " + Quote(dir / "x.####.png"), 1,
               {"x.0002.png is there", "3 frames: 2 converted, 0 skipped, 1 failed"}}});
    EXPECT_EQ(fixture::ReadFile(dir / "x.0002.png"), kept);
    EXPECT_TRUE(fs::exists(dir / "x.0003.png"));

    // A dry run says what would happen and touches nothing.
    fs::remove(dir / "shot.0002.dpx");
    const auto before = Listing(dir.path());
    const SplitResult dry = RunSeparately("convert --dry-run --skip-existing " + Quote(shot) + " " + Quote(dir / "x.####.png"));
    EXPECT_EQ(dry.status, 1);  // a frame is missing
    EXPECT_THAT(dry.out, HasSubstr("shot.0001.dpx -> " + dir / "x.0001.png skipped"));
    EXPECT_THAT(dry.out, HasSubstr("shot.0002.dpx: missing"));
    EXPECT_THAT(dry.err, HasSubstr("nothing read or written"));
    const SplitResult dryRaw = RunSeparately("convert --dry-run " + Quote(shot) + " -");
    EXPECT_EQ(dryRaw.status, 1);
    EXPECT_THAT(dryRaw.out, HasSubstr("-f rawvideo -pix_fmt rgb48le -s 32x8 -r 24"));
    EXPECT_THAT(dryRaw.out, HasSubstr("shot.0003.dpx -> standard output"));
    EXPECT_EQ(Listing(dir.path()), before);
}

// Runs importhost on a terminal `columns` wide; what it wrote there.
std::string OnTerminal(const std::vector<std::string>& args, int columns) {
    PtyImporthost run(args, 24, columns);
    run.Finish();
    return run.Output();
}

TEST(CommandLine, ProgressForScriptsAndTerminals) {
    TempDir dir;
    const std::string shot = Shot(dir, 1, 6);
    const std::string blocks = dir / "progress.txt";
    RunTable({{"convert --progress " + Quote(blocks) + " " + Quote(shot) + " " + Quote(dir / "o.####.png"), 0, {}}});
    const std::string text = [&] {
        std::ifstream in(blocks);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    for (const char* key : {"frame=", "fps=", "out_time=", "out_time_us="}) EXPECT_THAT(text, HasSubstr(key));
    // The last block says the end, with every frame and its time at the shot's 24 fps.
    const std::string last = text.substr(text.rfind("frame="));
    EXPECT_THAT(last, HasSubstr("frame=6\n"));
    EXPECT_THAT(last, HasSubstr("out_time=00:00:00.250000\n"));
    EXPECT_TRUE(last.size() > 12 && last.compare(last.size() - 13, 13, "progress=end\n") == 0) << last;

    // The bar never reaches a narrow terminal's last column, so nothing scrolls.
    for (int columns : {40, 66, 120}) {
        const std::string screen = OnTerminal({"convert", shot, dir / fmt::format("w{}.####.png", columns)}, columns);
        ASSERT_THAT(screen, HasSubstr("frames")) << columns;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= screen.size(); ++i) {
            if (i == screen.size() || screen[i] == '\r' || screen[i] == '\n') {
                std::string line = screen.substr(start, i - start);
                if (const auto esc = line.find("\033[K"); esc != std::string::npos) line.erase(esc, 3);
                if (line.find('[') == 0) {
                    EXPECT_LT(static_cast<int>(line.size()), columns) << line;
                }
                start = i + 1;
            }
        }
    }
}

TEST(CommandLine, InfoForAPipeline) {
    TempDir dir;
    // The rate of the stream: the importer's pair, else the header's, else 24 (said).
    struct RateCase {
        std::optional<float> rate;
        const char* args;
        bool assumed;
    };
    // A rate outside 1 to 1000 fps is none.
    const RateCase rates[] = {{29.97f, "-r 30000/1001", false}, {24.0f, "-r 24", false}, {std::nullopt, "-r 24", true},
                              {23.5f, "-r 23.5", false},        {1e-12f, "-r 24", true},  {2000.0f, "-r 24", true},
                              {0.5f, "-r 24", true}};
    for (const auto& c : rates) {
        auto picture = Picture();
        picture.frameRate = c.rate;
        picture.WriteTo(dir / "rate.dpx");
        const SplitResult r = RunSeparately("info " + Quote(dir / "rate.dpx"));
        EXPECT_THAT(r.out, HasSubstr(std::string("-f rawvideo -pix_fmt rgb48le -s 32x8 ") + c.args)) << r.out;
        EXPECT_EQ(r.out.find("24 fps assumed") != std::string::npos, c.assumed) << r.out;
    }

    // A header without its industry section: the bytes where a time code
    // and a rate would be are pixels, not a time code or a rate.
    std::vector<uint8_t> bare = Picture().Build();
    fixture::Poke32(bare, 4, 1664, fixture::ByteOrder::BigEndian);
    fixture::Poke32(bare, 28, 0, fixture::ByteOrder::BigEndian);
    fixture::Poke32(bare, 1920, 0x3F400000, fixture::ByteOrder::BigEndian);
    fixture::Poke32(bare, 1940, 0x41C80000, fixture::ByteOrder::BigEndian);  // 25.0
    fixture::WriteFile(dir / "bare.dpx", bare);
    RunTable({{"info " + Quote(dir / "bare.dpx"), 0,
               {"industry header none (the image data start at byte 1664)", "-r 24, 24 fps assumed"},
               {"time code       ", "3?:40"}}});

    // --stats: the delivered frame, channel by channel.
    fixture::PictureRecipe flat;
    flat.width = 16;
    flat.height = 2;
    flat.codes.assign(32, fixture::Code{1023, 0, 0});
    flat.codes[0] = {0, 0, 1023};
    flat.WriteTo(dir / "flat.dpx");
    const SplitResult stats = RunSeparately("info --json --stats " + Quote(dir / "flat.dpx"));
    const auto s = nlohmann::json::parse(stats.out).at(0).at("stats");
    EXPECT_EQ(s.at("R").at("min"), 0.0);
    EXPECT_EQ(s.at("R").at("max"), 1.0);
    EXPECT_NEAR(s.at("R").at("mean").get<double>(), 31.0 / 32, 1e-9);
    EXPECT_NEAR(s.at("B").at("mean").get<double>(), 1.0 / 32, 1e-9);
    EXPECT_EQ(s.at("G").at("max"), 0.0);

    // One schema: a shot carries its first frame's clip fields under a clip's keys.
    const std::string shot = Shot(dir, 7, 9);
    const auto clip = nlohmann::json::parse(RunSeparately("info --json " + Quote(dir / "shot.0007.dpx")).out).at(0);
    const auto whole = nlohmann::json::parse(RunSeparately("info --json " + Quote(shot)).out).at(0);
    for (const char* key : {"file", "format", "byteOrder", "bitDepth", "packed", "frameRate", "width", "height",
                            "clipInfo", "pixelAspect", "layouts", "timecode", "industrySection", "ffmpegInput",
                            "settings", "settingsState"})
        EXPECT_EQ(whole.at(key), clip.at(key)) << key;
    EXPECT_EQ(whole.at("sequence"), shot);
    EXPECT_EQ(whole.at("frames"), 3);
    EXPECT_EQ(whole.at("timecodeContinuity").at("continuous"), true);
}

// --pixel reads the file's own codes, whatever its encoding, where the
// importer would.
TEST(CommandLine, PixelCodesOfEveryEncoding) {
    TempDir dir;
    struct Encoding {
        const char* name;
        fixture::FileFormat format;
        fixture::Encoding encoding;
        fixture::ByteOrder order;
        uint32_t padding;
    };
    const Encoding encodings[] = {
        {"filled-be", fixture::FileFormat::DPX, fixture::Encoding::Filled10, fixture::ByteOrder::BigEndian, 0},
        {"filled-b-le", fixture::FileFormat::DPX, fixture::Encoding::Filled10B, fixture::ByteOrder::LittleEndian, 8},
        {"packed-le", fixture::FileFormat::DPX, fixture::Encoding::Packed10, fixture::ByteOrder::LittleEndian, 0},
        {"sixteen-be", fixture::FileFormat::DPX, fixture::Encoding::Sixteen, fixture::ByteOrder::BigEndian, 4},
        {"cineon", fixture::FileFormat::Cineon, fixture::Encoding::Filled10, fixture::ByteOrder::BigEndian, 0},
    };
    for (const auto& e : encodings) {
        fixture::PictureRecipe picture;
        picture.format = e.format;
        picture.encoding = e.encoding;
        picture.byteOrder = e.order;
        picture.width = 32;
        picture.height = 5;
        picture.endOfLinePadding = e.padding;
        const std::string path = dir / (std::string(e.name) + (e.format == fixture::FileFormat::Cineon ? ".cin" : ".dpx"));
        picture.WriteTo(path);
        const auto codes = picture.ResolvedCodes();
        for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 3}, std::pair{31, 4}}) {
            const fixture::Code c = codes[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)];
            const SplitResult r = RunSeparately(fmt::format("info --json --pixel {},{} {}", x, y, Quote(path)));
            ASSERT_EQ(r.status, 0) << e.name << r.err;
            const auto file = nlohmann::json::parse(r.out).at(0).at("pixel").at("file");
            EXPECT_EQ(file.at("R"), c.r) << e.name << " " << x << "," << y;
            EXPECT_EQ(file.at("G"), c.g) << e.name << " " << x << "," << y;
            EXPECT_EQ(file.at("B"), c.b) << e.name << " " << x << "," << y;
        }
    }
    // And what the layouts deliver there: under pass-through settings, rgb10 holds the codes.
    fixture::PictureRecipe picture;
    picture.width = 16;
    picture.height = 2;
    picture.codes.assign(32, fixture::Code{5, 6, 7});
    picture.codes[16 + 3] = {1023, 512, 1};  // second file row: y 1
    picture.WriteTo(dir / "p.dpx");
    RunTable({{"info --pixel 3,1 " + Quote(dir / "p.dpx"), 0,
               {"file codes    R 1023  G 512  B 1 (10-bit)", "rgb10         R 1023  G 512  B 1"}}});
}

TEST(CommandLine, FormatsAsJsonAndVersions) {
    const SplitResult formats = RunSeparately("formats --json");
    ASSERT_EQ(formats.status, 0) << formats.err;
    const auto j = nlohmann::json::parse(formats.out);
    EXPECT_EQ(j.at("format").at("shortName"), "DPX");
    EXPECT_EQ(j.at("format").at("extensions"), nlohmann::json::array({"dpx", "cin"}));
    EXPECT_EQ(j.at("resources").at("fileType"), "DPX@");
    EXPECT_TRUE(j.at("resources").at("version").contains("FileVersion"));
    RunTable({{"--version", 0, {"importhost ", "FileVersion", "ProductName", "CLI11 ", "nlohmann-json ", "libpng ", "OpenEXR "}}});
}

} // namespace
