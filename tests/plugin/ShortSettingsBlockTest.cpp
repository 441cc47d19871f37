// Selectors 27, 38 and 47 handed a settings block shorter than a record (a
// host breaking the protocol): the block's size is asked, nothing is read or
// written past it, 27 offers what the defaults offer, 38 and 47 answer as for
// a damaged record.
#include "DpxFixture.h"
#include "PluginTestSupport.h"
#include "TempDir.h"

#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/FrameStore.h"
#include "hostlib/OfferedLayouts.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <cstring>

namespace {

// A converting record (gamma 2.2), cut to `size` bytes.
std::vector<uint8_t> CutRecord(std::size_t size) {
    ImporterDPXPrefsRec rec = MakeDefaultPrefs(10);
    rec.gamma = 2.2f;
    std::vector<uint8_t> bytes(sizeof rec);
    std::memcpy(bytes.data(), &rec, sizeof rec);
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> Bytes(const hostlib::Clip& clip) { return clip.SettingsBytes(); }

TEST(ShortSettingsBlock, NeitherReadNorWrittenPastItsEnd) {
    TempDir dir;
    fixture::PictureRecipe picture;
    picture.encoding = fixture::Encoding::Filled10;
    picture.WriteTo(dir / "c.dpx");
    for (std::size_t size : {std::size_t{1}, std::size_t{4}, std::size_t{20}, std::size_t{31}}) {
        SCOPED_TRACE(testing::Message() << size << "-byte block");
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(dir / "c.dpx"), 0);
        ASSERT_EQ(clip.GetClipInfo(), 0);
        // The block the host hands on from here is shorter than a record.
        clip.SetSettings(CutRecord(size));
        const auto before = Bytes(clip);

        // 27: the defaults' offer, the pass-through layout only.
        EXPECT_EQ(hostlib::OfferedLayouts(clip, clip.Settings()),
                  std::vector<uint32_t>{static_cast<uint32_t>(hostlib::Layout::RGB10)});

        // 47: a damaged record, and no frame made.
        const std::size_t live = hostlib::FrameStore::Get().LiveFrames();
        hostlib::FramePtr frame;
        for (auto layout : {hostlib::Layout::BGRA8U, hostlib::Layout::RGB10}) {
            EXPECT_EQ(clip.GetSourceFrame(static_cast<uint32_t>(layout), clip.Settings(), frame), 37);
            EXPECT_FALSE(frame);
        }
        EXPECT_EQ(hostlib::FrameStore::Get().LiveFrames(), live);

        // 38: defaults refused rather than written into the block.
        EXPECT_EQ(clip.SettingsDialog(true), 37);
        EXPECT_EQ(Bytes(clip), before);
    }
}

// A whole record in a block of its own still converts.
TEST(ShortSettingsBlock, AWholeRecordIsRead) {
    TempDir dir;
    fixture::PictureRecipe picture;
    picture.encoding = fixture::Encoding::Filled10;
    picture.WriteTo(dir / "c.dpx");
    hostlib::Clip clip(ThePlugin());
    ASSERT_EQ(clip.Open(dir / "c.dpx"), 0);
    ASSERT_EQ(clip.GetClipInfo(), 0);
    clip.SetSettings(CutRecord(32));
    EXPECT_EQ(hostlib::OfferedLayouts(clip, clip.Settings()),
              (std::vector<uint32_t>{static_cast<uint32_t>(hostlib::Layout::BGRA8U),
                                     static_cast<uint32_t>(hostlib::Layout::BGRA32F)}));
    hostlib::FramePtr frame;
    EXPECT_EQ(clip.GetSourceFrame(static_cast<uint32_t>(hostlib::Layout::BGRA8U), clip.Settings(), frame), 0);
}

} // namespace
