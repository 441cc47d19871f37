// Clip description, settings records and time code as a host sees them:
// files on disk, opened and described through the plug-in's entry point.
#include "ClipInfoChecks.h"
#include "DpxFixture.h"
#include "TempDir.h"
#include "hostlib/Clip.h"
#include "hostlib/HostServices.h"
#include "hostlib/Plugin.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fixture::ByteOrder;
using fixture::Encoding;
using fixture::FileFormat;
using fixture::PictureRecipe;
namespace fs = std::filesystem;

// Written as the numbers a host receives, not taken from the plug-in's own headers, so a
// renumbered result fails here.
constexpr int32_t kOK = 0, kUnsupported = 3, kDescriptor = 9, kImage = 35, kBadSettings = 37,
                  kOther = 99;

// Loads the plug-in and makes a temporary folder for each test. The allocation filter belongs to
// the shared host services and not to the fixture, so it is cleared afterwards; left in place, it
// would refuse memory to the tests that follow.
class ClipEntryPoint : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        plugin_ = hostlib::Plugin::Load(IMPORTER_PLUGIN_PATH, error);
        // A fatal failure here makes googletest skip the test body, so tests may use plugin_
        // without checking it.
        ASSERT_TRUE(plugin_) << error;
    }
    void TearDown() override {
        hostlib::HostServices::Get().SetNewPtrFilter({});
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = folder_.path() / name;
        fixture::WriteFile(path, bytes);
        return path.string();
    }

    // EXPECT_EQ is needed because ASSERT_EQ cannot be used in a function that returns a value. The
    // clip is therefore returned even when opening failed, and the test goes on.
    std::unique_ptr<hostlib::Clip> Open(const std::string& path) {
        auto clip = std::make_unique<hostlib::Clip>(plugin_);
        EXPECT_EQ(clip->Open(path), kOK);
        return clip;
    }

    std::shared_ptr<hostlib::Plugin> plugin_;
    TempDir folder_;
};

std::vector<uint8_t> Bytes(const ImporterDPXPrefsRec& rec) {
    const auto* p = reinterpret_cast<const uint8_t*>(&rec);
    return {p, p + sizeof rec};
}

// The settings record expected when the host had none stored: defaults for the reported depth, and
// the file format as 0 for DPX and 1 for Cineon.
ImporterDPXPrefsRec NewRecord(int32_t depth, bool dpx) {
    ImporterDPXPrefsRec rec = MakeDefaultPrefs(depth);
    rec.fileFormat = dpx ? 0 : 1;
    return rec;
}

PictureRecipe MakeImage(FileFormat format, Encoding encoding, ByteOrder order, uint32_t width = 32) {
    PictureRecipe s;
    s.format = format;
    s.encoding = encoding;
    s.byteOrder = order;
    s.width = width;
    s.height = 3;
    return s;
}

TEST_F(ClipEntryPoint, DescribesEveryKindOfFile) {
    struct Case {
        const char* name;
        PictureRecipe picture;
        std::function<void(std::vector<uint8_t>&)> patch;  // of the file's bytes
        int32_t result;
        int32_t width, height, depth;
        std::optional<std::pair<uint32_t, uint32_t>> aspect;
    };
    const auto none = [](std::vector<uint8_t>&) {};
    const ByteOrder be = ByteOrder::BigEndian, le = ByteOrder::LittleEndian;
    // Patches change the file's bytes before they are written, so a 32-bit value has to be poked
    // in the picture's own byte order. The file cut to 1000 bytes ends before its pixel aspect
    // fields; they read as zero, which is no usable ratio, so the clip is accepted and no aspect
    // is written.
    const Case cases[] = {
        {"DPX 10-bit filled BE", MakeImage(FileFormat::DPX, Encoding::Filled10, be), none, kOK, 32, 3, 10, std::pair{1u, 1u}},
        {"DPX 10-bit filled LE", MakeImage(FileFormat::DPX, Encoding::Filled10, le, 33), none, kOK, 33, 3, 10,
         std::pair{1u, 1u}},
        {"DPX 10-bit packed LE", MakeImage(FileFormat::DPX, Encoding::Packed10, le, 1024), none, kOK, 1024, 3, 10,
         std::pair{1u, 1u}},
        {"DPX 10-bit packed BE, width 1000", MakeImage(FileFormat::DPX, Encoding::Packed10, be, 1000), none, kOK, 1000,
         3, 10, std::pair{1u, 1u}},
        {"DPX 16-bit BE, aspect 4:3",
         With(MakeImage(FileFormat::DPX, Encoding::Sixteen, be), [](auto& s) {
             s.pixelAspectHorizontal = 4;
             s.pixelAspectVertical = 3;
         }),
         none, kOK, 32, 3, 16, std::pair{4u, 3u}},
        {"DPX 16-bit LE, aspect undefined",
         With(MakeImage(FileFormat::DPX, Encoding::Sixteen, le), [](auto& s) { s.pixelAspectHorizontal = fixture::kUndefined; }),
         none, kOK, 32, 3, 16, std::nullopt},
        {"DPX 16-bit RGBA", With(MakeImage(FileFormat::DPX, Encoding::Sixteen, be), [](auto& s) { s.descriptor = 51; }),
         none, kOK, 32, 3, 16, std::pair{1u, 1u}},
        {"DPX green alone", With(MakeImage(FileFormat::DPX, Encoding::Sixteen, be), [](auto& s) { s.descriptor = 2; }),
         none, kDescriptor, 32, 3, 16, std::pair{1u, 1u}},
        {"DPX 8-bit", With(MakeImage(FileFormat::DPX, Encoding::Filled10, be), [](auto& s) { s.bitSize = 8; }), none,
         kOK, 32, 3, 8, std::pair{1u, 1u}},
        {"DPX 64-bit", With(MakeImage(FileFormat::DPX, Encoding::Filled10, be), [](auto& s) { s.bitSize = 64; }), none,
         kImage, 32, 3, 64, std::pair{1u, 1u}},
        {"DPX width 0", MakeImage(FileFormat::DPX, Encoding::Filled10, be),
         [](auto& f) { fixture::Poke32(f, 772, 0, ByteOrder::BigEndian); }, kImage, 0, 3, 10, std::pair{1u, 1u}},
        {"DPX huge end-of-line padding", MakeImage(FileFormat::DPX, Encoding::Filled10, le),
         [](auto& f) { fixture::Poke32(f, 812, 0x7FFFFFFF, ByteOrder::LittleEndian); }, kImage, 32, 3, 10,
         std::pair{1u, 1u}},
        {"DPX cut inside the header", MakeImage(FileFormat::DPX, Encoding::Filled10, be), [](auto& f) { f.resize(1000); },
         kOK, 32, 3, 10, std::nullopt},
        {"Cineon 10-bit BE", MakeImage(FileFormat::Cineon, Encoding::Filled10, be), none, kOK, 32, 3, 10, std::nullopt},
        {"Cineon 10-bit LE", MakeImage(FileFormat::Cineon, Encoding::Filled10, le), none, kOK, 32, 3, 10, std::nullopt},
        {"Cineon 16-bit", MakeImage(FileFormat::Cineon, Encoding::Sixteen, be), none, kOK, 32, 3, 16, std::nullopt},
        {"Cineon one channel", With(MakeImage(FileFormat::Cineon, Encoding::Filled10, be), [](auto& s) { s.channels = 1; }),
         none, kOK, 32, 3, 10, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.picture.Build();
        c.patch(bytes);
        auto clip = Open(Write("clip" + std::to_string(n++) + ".dpx", bytes));

        hostlib::ClipInfoRecord info;
        info.bytes.fill(0xEE);
        EXPECT_EQ(clip->GetClipInfo(info), c.result);
        ExpectClipInfoWritten(info.bytes.data(), c.width, c.height, c.aspect);
        if (!c.aspect) {
            EXPECT_EQ(info.Get(hostrec::clipinfo::aspectHorizontal), 0xEEEEEEEEu);
            EXPECT_EQ(info.Get(hostrec::clipinfo::aspectVertical), 0xEEEEEEEEu);
        }
        // Samples of bytes outside the written fields, which must keep the fill.
        EXPECT_EQ(info.Get<uint8_t>(1), 0xEE);
        EXPECT_EQ(info.Get<uint8_t>(30), 0xEE);

        // Starting from -1 shows that both were set. The size is answered with success even for a
        // refused picture, including a width of 0.
        int32_t w = -1, h = -1;
        EXPECT_EQ(clip->GetFrameSize(w, h), kOK);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);

        EXPECT_EQ(clip->SettingsSize(), 32);
        // A settings record is created for refused pictures as well, with the defaults of the
        // reported depth, such as 64.
        EXPECT_EQ(clip->SettingsBytes(), Bytes(NewRecord(c.depth, c.picture.format == FileFormat::DPX)));
    }
}

TEST_F(ClipEntryPoint, StoredSettingsRecords) {
    const std::string path = Write("settings.dpx", MakeImage(FileFormat::DPX, Encoding::Filled10, ByteOrder::BigEndian).Build());

    ImporterDPXPrefsRec standard = MakeDefaultPrefs(10);
    ApplyPreset(standard, 0);
    ImporterDPXPrefsRec tooWhite = standard;
    tooWhite.inputWhitePoint = 2000;
    ImporterDPXPrefsRec old = standard;
    // A version 2 record is stored as only the first 24 bytes of the present layout.
    old.version = 2;
    std::vector<uint8_t> oldBytes = Bytes(old);
    oldBytes.resize(24);
    // The upgrade grows the record to 32 bytes, sets units to 0 and both limits to 2^10 - 1 = 1023
    // for this 10-bit clip. The version number stays 2, so a later read meets a full-size record
    // that still says 2 and has to accept it unchanged.
    ImporterDPXPrefsRec upgraded = old;
    upgraded.units = 0;
    upgraded.maxCodeValue = 1023;
    upgraded.inputWhitePoint = 1023;
    std::vector<uint8_t> longBytes = Bytes(standard);
    // Four extra zero bytes: the length is refused even though the first 32 bytes alone would be
    // accepted.
    longBytes.resize(36);

    struct Case {
        const char* name;
        std::vector<uint8_t> stored;
        int32_t result;
        // What the host's settings must hold after the call. Only an upgrade changes them; a
        // refused record stays as it was.
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"version 3 kept", Bytes(standard), kOK, Bytes(standard)},
        {"version 2 of 24 bytes upgraded", oldBytes, kOK, Bytes(upgraded)},
        {"upgraded record read again", Bytes(upgraded), kOK, Bytes(upgraded)},
        {"version 3 in 36 bytes", longBytes, kBadSettings, longBytes},
        {"input white above the range", Bytes(tooWhite), kBadSettings, Bytes(tooWhite)},
        {"two bytes", {3, 0}, kBadSettings, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = Open(path);
        clip->SetSettings(c.stored);
        hostlib::ClipInfoRecord info;
        EXPECT_EQ(clip->GetClipInfo(info), c.result);
        EXPECT_EQ(clip->SettingsBytes(), c.after);
        if (c.result == kBadSettings) {
            // Relies on a new ClipInfoRecord starting with width 0, where a completed one would
            // hold this picture's 32.
            EXPECT_EQ(info.Get(hostrec::clipinfo::width), 0) << "clip information left alone";
        }
    }
}

TEST_F(ClipEntryPoint, HostWithoutMemory) {
    auto clip = Open(Write("memory.dpx", MakeImage(FileFormat::DPX, Encoding::Filled10, ByteOrder::BigEndian).Build()));
    // Set after Open, so that the refusal strikes the description and not the opening of the clip.
    hostlib::HostServices::Get().SetNewPtrFilter([](uint32_t) { return false; });
    hostlib::ClipInfoRecord info;
    EXPECT_EQ(clip->GetClipInfo(info), kOther);
    EXPECT_EQ(clip->Settings(), nullptr);
    hostlib::HostServices::Get().SetNewPtrFilter({});
    // The same clip recovers without being reopened: the failed call left no settings behind, so
    // this one allocates them.
    EXPECT_EQ(clip->GetClipInfo(info), kOK);
    EXPECT_EQ(clip->SettingsSize(), 32);
}

TEST_F(ClipEntryPoint, Timecode) {
    struct Case {
        const char* name;
        FileFormat format;
        // Two decimal digits to a byte, hours first, with flags in spare bits. 0xC5 in the seconds
        // is 0x45 with the field bit 0x80, and 0x52 in the frames is 0x12 with the drop-frame bit
        // 0x40, which turns the separators into semicolons.
        uint32_t timecode;
        // At 50, 59.94 and 60 the header counts pairs of frames: 12 becomes 2 x 12 = 24, or 25
        // when the field bit is set. 23.976 and 23.98 both give 24000/1001.
        float rate;
        int32_t result;
        // Null when no time code is expected; then the record has to come back unchanged.
        const char* text;
        int32_t rateValue, scale;
    };
    const Case cases[] = {
        {"24 fps", FileFormat::DPX, 0x01234512, 24.0f, kOK, "01:23:45:12", 0, 1001},
        {"59.94 fps", FileFormat::DPX, 0x0123C512, 59.94f, kOK, "01:23:45:25", 60000, 1001},
        {"29.97 drop frame", FileFormat::DPX, 0x01234552, 29.97f, kOK, "01;23;45;12", 30000, 1001},
        {"23.976", FileFormat::DPX, 0x01234512, 23.976f, kOK, "01:23:45:12", 24000, 1001},
        {"23.98", FileFormat::DPX, 0x01234512, 23.98f, kOK, "01:23:45:12", 24000, 1001},
        {"50 fps", FileFormat::DPX, 0x01234512, 50.0f, kOK, "01:23:45:24", 50, 1},
        {"60 fps", FileFormat::DPX, 0x01234512, 60.0f, kOK, "01:23:45:24", 0, 0},
        {"Cineon", FileFormat::Cineon, 0x01234512, 24.0f, kUnsupported, nullptr, 0, 0},
        {"no time code", FileFormat::DPX, fixture::kUndefined, 24.0f, kUnsupported, nullptr, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRecipe picture = MakeImage(c.format, Encoding::Filled10, ByteOrder::BigEndian);
        picture.timeCode = c.timecode;
        picture.frameRate = c.rate;
        auto clip = Open(Write("tc" + std::to_string(n++) + ".dpx", picture.Build()));
        ASSERT_EQ(clip->GetClipInfo(), kOK);

        hostlib::TimecodeRecord record;
        record.bytes.fill(0xEE);
        hostlib::TimecodeRecord before = record;
        EXPECT_EQ(clip->GetTimecode(record), c.result);
        if (!c.text) {
            // The record carries the clip's instance after the call, so the expected copy needs it
            // too before the bytes are compared.
            before.Put(hostrec::timecode::instance, clip->Instance());
            EXPECT_EQ(record.bytes, before.bytes) << "the record is untouched";
            continue;
        }
        using namespace hostrec::timecode;
        // The same text goes into two places. Each string is read up to its terminating zero,
        // which the call must have written, since the record was filled with 0xEE.
        for (std::size_t block : {text0.offset, text1.offset})
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.bytes.data() + block)), c.text);
        EXPECT_EQ(record.Get(rate0), c.rateValue);
        EXPECT_EQ(record.Get(scale0), c.scale);
        EXPECT_EQ(record.Get(rate1), c.rateValue);
        EXPECT_EQ(record.Get(scale1), c.scale);
    }
}

} // namespace

namespace {

// A second file opened on the same instance is read into a cleared header:
// a shorter file leaves nothing of the first one's header behind, here the
// time code and rate near its end.
TEST_F(ClipEntryPoint, ReopenWithAShorterFileKeepsNothingOfTheFirstHeader) {
    PictureRecipe first = MakeImage(FileFormat::DPX, Encoding::Filled10, ByteOrder::BigEndian);
    first.timeCode = 0x01234512;
    first.frameRate = 24.0f;
    PictureRecipe second = first;
    // The possible outcomes can be told apart: the old header would give 01:23:45:12, a fully read
    // new one would have no time code and be unsupported, and a header cut at 1900 bytes with
    // zeros behind it gives 00:00:00:00.
    second.timeCode = fixture::kUndefined;
    second.fileSize = 1900;  // ends before the time code field
    auto clip = Open(Write("long.dpx", first.Build()));
    ASSERT_EQ(clip->GetClipInfo(), kOK);
    hostlib::TimecodeRecord record;
    ASSERT_EQ(clip->GetTimecode(record), kOK);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(record.bytes.data() + hostrec::timecode::text0.offset)),
              "01:23:45:12");

    ASSERT_EQ(clip->Close(), kOK);
    void* const instance = clip->Instance();
    ASSERT_EQ(clip->Open(Write("short.dpx", second.Build())), kOK);
    ASSERT_EQ(clip->Instance(), instance) << "the same instance";
    ASSERT_EQ(clip->GetClipInfo(), kOK);
    // Refilled so that the text of the first call cannot be mistaken for the answer of this one.
    record.bytes.fill(0xEE);
    ASSERT_EQ(clip->GetTimecode(record), kOK) << "the missing bytes read as zero, not as undefined";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.bytes.data() + hostrec::timecode::text0.offset)),
              "00:00:00:00");
    EXPECT_EQ(record.Get(hostrec::timecode::rate0), 0);
    // A frame rate left over from the first file would give 1001 here, as for 24 fps in the table
    // above.
    EXPECT_EQ(record.Get(hostrec::timecode::scale0), 0);
}

} // namespace
