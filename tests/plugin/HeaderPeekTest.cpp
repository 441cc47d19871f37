// The host's own look at a header (format, depth, packing, size, byte order)
// says what the plug-in answers through its entry point, on the bundled
// samples and on the files other tools wrote.
#include "PluginTestSupport.h"
#include "TempDir.h"

#include "DpxFixture.h"
#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/importer/HeaderPeek.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

std::vector<std::filesystem::path> ClipFiles() {
    std::vector<std::filesystem::path> files;
    const std::string dirs[] = {std::string(IMPORTER_SOURCE_DIR) + "/samples",
                                std::string(IMPORTER_TEST_DATA_DIR) + "/peers"};
    for (const std::string& dir : dirs)
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".dpx" || e.path().extension() == ".cin") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(HeaderPeek, AgreesWithThePlugin) {
    using hostlib::Layout;
    TempDir dir;  // copies, so nothing lands beside the originals
    int checked = 0;
    for (const auto& file : ClipFiles()) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        std::filesystem::copy_file(file, path);
        std::string error;
        const auto facts = hostlib::importer::PeekHeader(path, error);
        ASSERT_TRUE(facts) << error;

        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path), 0);
        hostlib::ClipInfoRecord info;
        ASSERT_EQ(clip.GetClipInfo(info), 0);
        EXPECT_EQ(uint32_t(info.Get(hostrec::clipinfo::width)), facts->width);
        EXPECT_EQ(uint32_t(info.Get(hostrec::clipinfo::height)), facts->height);
        ImporterDPXPrefsRec rec;
        ASSERT_EQ(clip.SettingsSize(), int32_t(sizeof rec));
        std::memcpy(&rec, clip.Settings(), sizeof rec);
        EXPECT_EQ(rec.fileFormat, facts->format == "DPX" ? kFileFormatDPX : kFileFormatCineon);
        EXPECT_EQ(rec.maxCodeValue, (1u << facts->bitDepth) - 1);

        // Packed data offer no pass-through layout; filled 10-bit data pass
        // their words through in machine order.
        uint32_t first = 0;
        ASSERT_EQ(clip.ChoosePixelFormat(0, first), 0);
        if (facts->bitDepth == 10) {
            EXPECT_EQ(first == uint32_t(Layout::RGB10), !facts->packed);
        } else {
            EXPECT_EQ(first, uint32_t(Layout::BGRA15U));
        }
        if (first == uint32_t(Layout::RGB10)) {
            const auto bytes = fixture::ReadFile(path);
            const auto order = facts->bigEndian ? fixture::ByteOrder::BigEndian : fixture::ByteOrder::LittleEndian;
            const uint32_t imageOffset = fixture::Peek32(bytes, 4, order);
            const bool methodB = facts->format == "DPX" && fixture::Peek16(bytes, 804, order) == 2;
            const uint32_t stored = fixture::Peek32(bytes, imageOffset, order);
            hostlib::FramePtr frame;
            ASSERT_EQ(clip.GetSourceFrame(first, frame), 0);
            uint32_t word;
            std::memcpy(&word, frame->pixels, sizeof word);
            EXPECT_EQ(word, methodB ? stored << 2 : stored) << "the file's byte order";
        }

        // The time code record's rate where the plug-in knows the file's rate.
        hostlib::TimecodeRecord timecode;
        if (clip.GetTimecode(timecode) == 0 && timecode.Get(hostrec::timecode::scale0) == 1001 &&
            timecode.Get(hostrec::timecode::rate0) != 0) {
            EXPECT_NEAR(timecode.Get(hostrec::timecode::rate0) / 1001.0, facts->frameRate, 0.01);
        }
        ++checked;
    }
    EXPECT_GE(checked, 21);
}

} // namespace
