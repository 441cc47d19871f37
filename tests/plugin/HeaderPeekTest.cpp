// The host's own look at a header (format, depth, packing, size, byte order)
// says what the plug-in answers through its entry point, on the bundled
// samples and on the files other tools wrote.
#include "PluginTestSupport.h"
#include "TempDir.h"

#include "DpxFixture.h"
#include "ElementCases.h"
#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/importer/ClipOpening.h"
#include "hostlib/importer/FileSamples.h"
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

// The host's reader and the importer, on every crafted header of the element
// table: the same picture and alpha element, the same rows (or the same
// refusal), and the file's alpha code at each pixel as the frame's A.
TEST(HeaderPeek, ElementTableAgreesWithThePlugin) {
    TempDir dir;
    for (const fixture::ElementCase& c : fixture::ElementCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        fixture::WriteFile(path, c.file);
        std::string error;
        const auto facts = hostlib::importer::PeekHeader(path, error);
        ASSERT_TRUE(facts) << error;
        const hostlib::importer::ElementChoice& e = facts->elements;
        ASSERT_EQ(e.elements.size(), c.uses.size());
        EXPECT_EQ(static_cast<int>(e.picture), fixture::ElementWithUse(c, fixture::kThePicture));
        EXPECT_EQ(e.alphaElement ? static_cast<int>(*e.alphaElement) : -1, fixture::ElementWithUse(c, fixture::kTheAlpha));
        EXPECT_EQ(facts->descriptor, c.descriptor);
        EXPECT_EQ(HasAlpha(*facts), c.alpha);
        EXPECT_EQ(e.alphaNotUsed ? e.alphaNotUsed->reason : "", c.alphaNotUsed);

        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path), 0);
        ASSERT_EQ(clip.GetClipInfo(), 0);
        // A file too short for the picture's rows: the importer delivers no
        // frame, and the host cannot read the last pixel.
        hostlib::FramePtr frame;
        const bool delivered = clip.GetSourceFrame(static_cast<uint32_t>(hostlib::Layout::BGRA32F), frame) == 0;
        const auto last = hostlib::importer::ReadFileCodes(path, *facts, facts->width - 1, facts->height - 1);
        ASSERT_EQ(delivered, last.error.empty()) << last.error;
        if (!delivered) continue;
        ASSERT_TRUE(frame);
        const auto height = static_cast<uint32_t>(frame->args.height);
        ASSERT_EQ(height, facts->height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < facts->width; ++x) {
                const auto codes = hostlib::importer::ReadFileCodes(path, *facts, x, y);
                ASSERT_EQ(codes.error, "") << x << "," << y;
                const auto a = std::find_if(codes.samples.begin(), codes.samples.end(),
                                            [](const auto& s) { return s.first == "A"; });
                ASSERT_EQ(a != codes.samples.end(), c.alpha);
                if (a == codes.samples.end()) continue;
                // Bottom-up: the file's first row is the frame's last.
                const char* row = frame->pixels + static_cast<std::size_t>(height - 1 - y) * frame->rowBytes;
                float delivered;
                std::memcpy(&delivered, row + 16 * x + 12, sizeof delivered);
                EXPECT_NEAR(delivered, a->second / (std::ldexp(1.0, codes.bits) - 1), 1e-6) << x << "," << y;
            }
        }
    }
}

// A file shorter than its format's header is refused before the importer
// sees it, at the size the format's header takes, in either byte order.
TEST(HeaderPeek, ShortHeaderIsRefusedBelowItsFormatsHeader) {
    const std::array<uint8_t, 4> dpxBig = {'S', 'D', 'P', 'X'}, dpxLittle = {'X', 'P', 'D', 'S'},
                                 cineonBig = {0x80, 0x2A, 0x5F, 0xD7}, cineonLittle = {0xD7, 0x5F, 0x2A, 0x80},
                                 other = {0x89, 'P', 'N', 'G'};
    const struct {
        const std::array<uint8_t, 4>& start;
        int64_t size;
        const char* problem;
    } cases[] = {
        {dpxBig, 1663, "too short to be a DPX file: 1663 bytes, where its header alone takes 1664"},
        {dpxLittle, 1663, "too short to be a DPX file: 1663 bytes, where its header alone takes 1664"},
        {dpxBig, 1664, ""},
        {cineonBig, 1023, "too short to be a Cineon file: 1023 bytes, where its header alone takes 1024"},
        {cineonLittle, 4, "too short to be a Cineon file: 4 bytes, where its header alone takes 1024"},
        {cineonLittle, 1024, ""},
        {other, 4, ""},  // the importer answers for other files
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostlib::importer::ShortHeaderProblem(c.start, c.size), c.problem) << c.size;
}

} // namespace
