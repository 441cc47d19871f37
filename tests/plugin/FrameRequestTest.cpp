// Frames through the entry point: every file kind into every layout it can
// take, checked against values computed here from the fixture's codes.
#include "DpxFixture.h"
#include "PluginTestSupport.h"
#include "TempDir.h"

#include "ZRTFoundation/DiskUtils.h"
#include "ZRTFoundation/File.h"
#include "hostlib/Clip.h"
#include "hostlib/FrameLayouts.h"
#include "hostlib/FrameStore.h"
#include "hostlib/HostServices.h"
#include "orvcore/threads/HostSettings.h"
#include "prefs/ImporterDPXPrefsRec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <mutex>
#include <thread>

namespace {

using fixture::ByteOrder;
using fixture::Code;
using fixture::Encoding;
using fixture::FileFormat;
using hostlib::Layout;

// Requests carry the layout as a plain 32-bit number, which also lets a test ask for one that
// doesn't exist.
constexpr uint32_t L(Layout l) { return static_cast<uint32_t>(l); }

// Every frame starts out poisoned, so a pixel the importer leaves unwritten shows.
class FrameRequest : public ::testing::Test {
protected:
    void SetUp() override { hostlib::FrameStore::Get().SetPoison(0xCD); }
    // These settings and hooks belong to the whole process. Several hooks hold references to
    // locals of a test body, so one left in place would run on dead variables in the next test.
    void TearDown() override {
        hostlib::FrameStore::Get().SetPoison(std::nullopt);
        hostlib::FrameStore::Get().SetCreateHook({});
        hostlib::HostServices::Get().SetSuitesAvailable(true);
        ZRT::SetFileReadHook({});
        ZRT::DiskUtils::SetDiskReadUnitOverride(0);
        orvcore::threads::SetExecutorConcurrencyLimit(-1);
        // The frames held by a test body are gone by now, so a frame still alive here has leaked.
        EXPECT_EQ(hostlib::FrameStore::Get().LiveFrames(), 0u);
    }

    // Writes the picture, opens it and describes it, the order a frame request needs. EXPECT is
    // used because ASSERT can't leave a function that returns a value, so a failed step still
    // gives back a clip. A second call with the same name overwrites the first file; clips that
    // must both stay readable need different names.
    std::unique_ptr<hostlib::Clip> OpenDescribed(const fixture::PictureRecipe& picture, const std::string& name = "clip.dpx") {
        const std::string path = dir_ / name;
        picture.WriteTo(path);
        auto clip = std::make_unique<hostlib::Clip>(ThePlugin());
        EXPECT_EQ(clip->Open(path), 0);
        EXPECT_EQ(clip->GetClipInfo(), 0);
        return clip;
    }
    TempDir dir_;
};

// Finds the pixel of a file row in memory. In a bottom-up frame of height 7, file row 0 is memory
// row 6. The row offset is computed in ptrdiff_t so that a large frame can't overflow an int.
const char* Pixel(const hostlib::Frame& f, int x, int fileRow, int bytesPerPixel, bool bottomUp) {
    const int row = bottomUp ? f.args.height - 1 - fileRow : fileRow;
    return f.pixels + static_cast<std::ptrdiff_t>(row) * f.rowBytes + x * bytesPerPixel;
}

// The neutral conversion, computed the way the tables define it.
uint8_t NeutralByte(uint32_t c, uint32_t max) {
    if (c >= max) return 255;
    const float t = static_cast<float>(c) / static_cast<float>(max);
    // Adding 0.5 before the cut rounds to the nearest byte: code 512 of 1023 gives 127.62, then
    // 128.12, so 128.
    return static_cast<uint8_t>(static_cast<int>(t * 255.0f + 0.0f + 0.5f));
}
float NeutralFloat(uint32_t c, uint32_t max) { return static_cast<float>(c) / static_cast<float>(max); }
// Scales 0..65535 to 0..32768 and rounds to the nearest by adding half the divisor. 65535 gives
// 32768.5 before the cut, so full white is exactly 32768.
uint16_t To15(uint32_t v) { return static_cast<uint16_t>((uint64_t{v} * 65536 + 65535) / (2 * 65535)); }

// Compares each pixel with a value computed from the recipe's codes, not with stored frames. An
// ASSERT in here ends only this function, so the calling test goes on after a failure.
void ExpectFrame(const hostlib::Frame& f, const fixture::PictureRecipe& picture, const std::string& label) {
    const auto codes = picture.ResolvedCodes();
    const uint32_t max = picture.BitsPerSample() == 16 ? 65535 : 1023;
    const auto* info = hostlib::FindLayout(f.args.layout);
    ASSERT_NE(info, nullptr);
    // Both loops stop after five bad pixels, so a frame that is wrong throughout doesn't flood the
    // log.
    int bad = 0;
    for (uint32_t y = 0; y < picture.height && bad < 5; ++y) {
        for (uint32_t x = 0; x < picture.width && bad < 5; ++x) {
            const Code c = codes[y * picture.width + x];
            const char* p = Pixel(f, static_cast<int>(x), static_cast<int>(y), info->bytesPerPixel, info->bottomUp);
            bool ok = true;
            switch (info->layout) {
            case Layout::BGRA8U: {
                const uint8_t want[4] = {NeutralByte(c.b, max), NeutralByte(c.g, max), NeutralByte(c.r, max), 255};
                ok = std::memcmp(p, want, 4) == 0;
                break;
            }
            case Layout::BGRA32F: {
                const float want[4] = {NeutralFloat(c.b, max), NeutralFloat(c.g, max), NeutralFloat(c.r, max), 1.0f};
                // The floats are compared bit for bit, so the importer has to arrive at the same
                // rounding as the division above, not just at a close value.
                ok = std::memcmp(p, want, 16) == 0;
                break;
            }
            case Layout::BGRA15U: {
                // Opaque alpha is 32768 here, the top of the scale that To15 produces, not 65535.
                const uint16_t want[4] = {To15(c.b), To15(c.g), To15(c.r), 32768};
                ok = std::memcmp(p, want, 8) == 0;
                break;
            }
            case Layout::RGB10: {
                const uint32_t want = fixture::EncodeFilled10(c);
                uint32_t got;
                std::memcpy(&got, p, 4);
                // Three 10-bit samples fill 30 of the 32 bits. The two lowest are filler and may
                // differ.
                ok = (got & ~3u) == (want & ~3u);
                break;
            }
            }
            if (!ok) {
                ADD_FAILURE() << label << ": pixel " << x << "," << y << " code " << c.r << "/" << c.g << "/" << c.b;
                ++bad;
            }
        }
    }
}

TEST_F(FrameRequest, EveryFileKindIntoEveryLayoutItCanTake) {
    for (const fixture::FileKind& k : fixture::kFileKinds) {
        for (uint32_t padding : {0u, 4u}) {
            fixture::PictureRecipe picture = fixture::OfKind(k);
            picture.width = 48;
            picture.height = 7;
            picture.endOfLinePadding = padding;
            auto clip = OpenDescribed(picture, k.format == FileFormat::DPX ? "clip.dpx" : "clip.cin");
            std::vector<uint32_t> layouts = {L(Layout::BGRA8U), L(Layout::BGRA32F)};
            if (k.encoding == Encoding::Sixteen) layouts.push_back(L(Layout::BGRA15U));
            if (k.encoding == Encoding::Filled10 || k.encoding == Encoding::Filled10B) layouts.push_back(L(Layout::RGB10));
            for (uint32_t layout : layouts) {
                const std::string label = fmt::format("{} padding {} layout {:08x}", k.name, padding, layout);
                hostlib::FramePtr frame;
                ASSERT_EQ(clip->GetSourceFrame(layout, frame), 0) << label;
                ASSERT_TRUE(frame);
                EXPECT_EQ(frame->args.width, 48);
                EXPECT_EQ(frame->args.height, 7);
                ExpectFrame(*frame, picture, label);
            }
        }
    }
}

TEST_F(FrameRequest, CreatorCalledWithTheFixedArguments) {
    fixture::PictureRecipe picture;
    auto clip = OpenDescribed(picture);
    std::vector<hostlib::FrameArgs> calls;
    // Returning 0 lets the creation go ahead; any other value stands for a creator that failed.
    hostlib::FrameStore::Get().SetCreateHook([&](const hostlib::FrameArgs& a) {
        calls.push_back(a);
        return 0;
    });
    hostlib::FramePtr frame;
    ASSERT_EQ(clip->GetSourceFrame(L(Layout::BGRA8U), frame), 0);
    ASSERT_EQ(calls.size(), 1u);
    const auto& a = calls[0];
    EXPECT_EQ(a.access, 2);
    EXPECT_EQ(a.layout, L(Layout::BGRA8U));
    // The recipe sets no size, so 16 by 4 is the fixture's default.
    EXPECT_EQ(a.width, 16);
    EXPECT_EQ(a.height, 4);
    EXPECT_FALSE(a.useFields);
    EXPECT_EQ(a.fieldNumber, 0);
    EXPECT_EQ(a.parNumerator, 1);
    EXPECT_EQ(a.parDenominator, 1);
}

TEST_F(FrameRequest, FailingCreatorAnswers4AndReadsNothing) {
    fixture::PictureRecipe picture;
    auto clip = OpenDescribed(picture);
    int reads = 0;
    // The hook goes in after the clip is described, so reads of the header don't count. Returning
    // true lets a read through.
    ZRT::SetFileReadHook([&](int64_t, uint32_t) {
        ++reads;
        return true;
    });
    hostlib::FrameStore::Get().SetCreateHook([](const hostlib::FrameArgs&) { return 7; });
    hostlib::FramePtr frame;
    // The creator's own code, 7, doesn't reach the caller: the answer is 4.
    EXPECT_EQ(clip->GetSourceFrame(L(Layout::BGRA8U), frame), 4);
    EXPECT_FALSE(frame);
    EXPECT_EQ(reads, 0);
}

// Requests the clip's frame in BGRA8 with the file's reads recorded, as
// (position, size), in the order they were made.
int32_t RequestRecordingReads(hostlib::Clip& clip, hostlib::FramePtr& frame,
                              std::vector<std::pair<int64_t, uint32_t>>& reads) {
    std::mutex m;
    ZRT::SetFileReadHook([&](int64_t pos, uint32_t size) {
        std::lock_guard lock(m);
        reads.emplace_back(pos, size);
        return true;
    });
    const int32_t answer = clip.GetSourceFrame(L(Layout::BGRA8U), frame);
    ZRT::SetFileReadHook({});
    return answer;
}

// Pieces of at most 256 KiB of rows and the units around them, covering
// the image once over; a piece starts in the unit where the last one ended.
void ExpectPieceReads(std::vector<std::pair<int64_t, uint32_t>> reads, int64_t imageEnd) {
    std::sort(reads.begin(), reads.end());
    ASSERT_GT(reads.size(), 8u);
    EXPECT_EQ(reads.front().first, 0);
    int64_t end = 0;
    for (const auto& [pos, size] : reads) {
        EXPECT_EQ(pos % 4096, 0);
        EXPECT_EQ(size % 4096, 0u);
        EXPECT_LE(size, 256u * 1024 + 2 * 4096);
        EXPECT_LE(pos, end);
        EXPECT_GT(pos + size, end);
        end = pos + size;
    }
    EXPECT_GE(end, imageEnd);
    EXPECT_LT(end, imageEnd + 4096);
}

// Bands sized from the frame and the threads that convert it, each read in
// cache-sized pieces at multiples of the disk unit: whatever the number of
// threads, the reads cover the image once over and every row lands in its
// place.
TEST_F(FrameRequest, BandsAndAlignedReads) {
    ZRT::DiskUtils::SetDiskReadUnitOverride(4096);
    fixture::PictureRecipe picture;
    picture.width = 1920;
    picture.height = 1080;
    picture.codes.resize(1920 * 1080);
    for (std::size_t i = 0; i < picture.codes.size(); ++i)
        picture.codes[i] = Code{static_cast<uint16_t>(i / 1920 % 1024), static_cast<uint16_t>(i % 1024),
                                static_cast<uint16_t>((i * 7) % 1024)};
    constexpr int64_t kImageEnd = 2048 + int64_t{7680} * 1080;
    for (const int limit : {-1, 0, 1, 3}) {
        SCOPED_TRACE(limit);
        orvcore::threads::SetExecutorConcurrencyLimit(limit);
        auto clip = OpenDescribed(picture);
        std::vector<std::pair<int64_t, uint32_t>> reads;
        hostlib::FramePtr frame;
        ASSERT_EQ(RequestRecordingReads(*clip, frame, reads), 0);
        ExpectFrame(*frame, picture, "1920x1080");
        ExpectPieceReads(reads, kImageEnd);
    }
}

// The form kernels' bands are read in the same cache-sized pieces, one
// converter for the band's pieces: 16-bit luma, bands of many pieces when
// few threads convert, every row in its place.
TEST_F(FrameRequest, FormKernelBandsInPieces) {
    ZRT::DiskUtils::SetDiskReadUnitOverride(4096);
    fixture::PictureRecipe picture;
    picture.encoding = fixture::Encoding::Sixteen;
    picture.descriptor = 6;
    picture.width = 1920;
    picture.height = 1080;
    picture.codes.resize(1920 * 1080);
    for (std::size_t i = 0; i < picture.codes.size(); ++i)
        picture.codes[i] = Code{static_cast<uint16_t>(i * 37), static_cast<uint16_t>(i / 1920 * 61),
                                static_cast<uint16_t>(i * 11 + 5)};
    // The file holds three samples a pixel; as luma, its rows are the
    // first third of them.
    auto luma = [&](std::size_t s) {
        const Code& c = picture.codes[s / 3];
        return s % 3 == 0 ? c.r : s % 3 == 1 ? c.g : c.b;
    };
    constexpr int64_t kImageEnd = 2048 + int64_t{3840} * 1080;
    for (const int limit : {0, 1}) {
        SCOPED_TRACE(limit);
        orvcore::threads::SetExecutorConcurrencyLimit(limit);
        auto clip = OpenDescribed(picture);
        std::vector<std::pair<int64_t, uint32_t>> reads;
        hostlib::FramePtr frame;
        ASSERT_EQ(RequestRecordingReads(*clip, frame, reads), 0);
        int bad = 0;
        for (uint32_t y = 0; y < 1080 && bad < 5; ++y)
            for (uint32_t x = 0; x < 1920 && bad < 5; ++x) {
                const uint8_t v = NeutralByte(luma(std::size_t{y} * 1920 + x), 65535);
                const uint8_t want[4] = {v, v, v, 255};
                if (std::memcmp(Pixel(*frame, static_cast<int>(x), static_cast<int>(y), 4, true), want, 4) != 0) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    ++bad;
                }
            }
        ExpectPieceReads(reads, kImageEnd);
    }
}

// Bands are read on the workers at once, so the failing read is known by
// the row it holds, not by the order of the reads.
TEST_F(FrameRequest, ReadFailureInTheMiddleAnswers22) {
    ZRT::DiskUtils::SetDiskReadUnitOverride(4096);
    fixture::PictureRecipe picture;
    picture.width = 1920;
    picture.height = 1080;
    picture.codes.assign(1920 * 1080, Code{1, 2, 3});
    constexpr int64_t kRow600 = 2048 + 600 * 7680;
    for (const int limit : {-1, 0}) {
        SCOPED_TRACE(limit);
        orvcore::threads::SetExecutorConcurrencyLimit(limit);
        auto onThisExecutor = OpenDescribed(picture);
        std::atomic<int> reads{0}, failed{0};
        ZRT::SetFileReadHook([&](int64_t pos, uint32_t size) {
            ++reads;
            // A read passes unless it covers the first byte of row 600, at 4610048. Going by that
            // byte picks the same place in the file however the bands are cut.
            if (pos > kRow600 || pos + size <= kRow600) return true;
            ++failed;
            return false;
        });
        hostlib::FramePtr frame;
        EXPECT_EQ(onThisExecutor->GetSourceFrame(L(Layout::BGRA8U), frame), 22);
        // The creator had already succeeded, yet the caller must not receive the half-filled
        // frame.
        EXPECT_FALSE(frame);
        // Row 600 starts in the middle of a unit, so two neighbouring pieces can both cover that
        // byte. With workers, both reads may fail before either failure is noticed.
        EXPECT_GE(failed, 1);
        // On the requesting thread alone no band is read once one failed.
        if (limit == 0) {
            EXPECT_EQ(failed, 1);
        }
        ZRT::SetFileReadHook({});
    }
}

// Undefined end-of-line padding (all bits set) is no padding: frames of
// several bands match, byte for byte, those of the same picture at padding 0,
// through the first kernels and the generic rows.
TEST_F(FrameRequest, UndefinedPaddingIsNoPaddingAcrossBands) {
    struct Case {
        const char* what;
        FileFormat format;
        Encoding encoding;
        ByteOrder order;
        uint32_t width;
        std::vector<uint32_t> layouts;
    };
    const Case cases[] = {
        {"DPX 10-bit filled", FileFormat::DPX, Encoding::Filled10, ByteOrder::BigEndian, 2048,
         {L(Layout::BGRA8U), L(Layout::RGB10)}},
        {"DPX 16-bit LE", FileFormat::DPX, Encoding::Sixteen, ByteOrder::LittleEndian, 2048,
         {L(Layout::BGRA8U), L(Layout::BGRA15U)}},
        {"Cineon 10-bit", FileFormat::Cineon, Encoding::Filled10, ByteOrder::BigEndian, 2048,
         {L(Layout::BGRA8U), L(Layout::RGB10)}},
        {"DPX 10-bit packed", FileFormat::DPX, Encoding::Packed10, ByteOrder::BigEndian, 2048,
         {L(Layout::BGRA32F)}},
        {"DPX 16-bit odd width, generic rows", FileFormat::DPX, Encoding::Sixteen, ByteOrder::BigEndian, 2047,
         {L(Layout::BGRA8U)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::PictureRecipe picture;
        picture.format = c.format;
        picture.encoding = c.encoding;
        picture.byteOrder = c.order;
        picture.width = c.width;
        // At four bytes a pixel, 600 rows of 2048 pixels come to about 4.9 MB, which is enough for
        // more than one band.
        picture.height = 600;
        // Both clips are open at once, so each needs its own file. The Cineon case gets a .dpx
        // name as well, so its format has to be recognised from the content.
        auto unpadded = OpenDescribed(picture, "unpadded.dpx");
        // Taken as a number, this padding would push each row nearly 4 GiB past the one before.
        picture.endOfLinePadding = fixture::kUndefined;
        auto undefined = OpenDescribed(picture, "undefined.dpx");
        for (const uint32_t layout : c.layouts) {
            SCOPED_TRACE(layout);
            hostlib::FramePtr want, got;
            ASSERT_EQ(unpadded->GetSourceFrame(layout, want), 0);
            ASSERT_EQ(undefined->GetSourceFrame(layout, got), 0);
            // The sizes must match before the contents are compared, or memcmp could run past the
            // shorter frame. The whole buffer is compared, which works because both frames start
            // from the same poison byte.
            ASSERT_EQ(got->bytes, want->bytes);
            EXPECT_EQ(std::memcmp(got->pixels, want->pixels, got->bytes), 0);
        }
    }
}

TEST_F(FrameRequest, TruncatedFileAnswers22) {
    fixture::PictureRecipe picture;
    picture.width = 64;
    picture.height = 40;
    // 39 full rows of 256 bytes and 100 bytes of the last one: the file ends 156 bytes short of
    // the image.
    picture.fileSize = 2048 + 64 * 4 * 39 + 100;  // the last row is cut short
    auto clip = OpenDescribed(picture);
    hostlib::FramePtr frame;
    EXPECT_EQ(clip->GetSourceFrame(L(Layout::BGRA8U), frame), 22);
    EXPECT_FALSE(frame);
}

TEST_F(FrameRequest, MissingPaddingAfterTheLastRowIsComplete) {
    fixture::PictureRecipe picture;
    picture.width = 64;
    picture.height = 5;
    picture.endOfLinePadding = 8;
    // Five rows of 264 bytes less the final 8: the file stops right after the last pixel, so
    // nothing that is needed is lacking.
    picture.fileSize = 2048 + (64 * 4 + 8) * 5 - 8;
    auto clip = OpenDescribed(picture);
    hostlib::FramePtr frame;
    ASSERT_EQ(clip->GetSourceFrame(L(Layout::BGRA8U), frame), 0);
    ExpectFrame(*frame, picture, "padding missing at the end");
}

TEST_F(FrameRequest, ChecksBeforeAnyFrameIsMade) {
    int creations = 0;
    hostlib::FrameStore::Get().SetCreateHook([&](const hostlib::FrameArgs&) {
        ++creations;
        return 0;
    });
    fixture::PictureRecipe sixteen;
    sixteen.encoding = Encoding::Sixteen;
    const std::string path = dir_ / "s.dpx";
    sixteen.WriteTo(path);

    hostlib::Clip undescribed(ThePlugin());
    ASSERT_EQ(undescribed.Open(path), 0);
    hostlib::FramePtr frame;
    // 35 is kept for a clip that is open but not yet described.
    EXPECT_EQ(undescribed.GetSourceFrame(L(Layout::BGRA8U), frame), 35) << "no frame of an undescribed clip";

    hostlib::Clip clip(ThePlugin());
    ASSERT_EQ(clip.Open(path), 0);
    ASSERT_EQ(clip.GetClipInfo(), 0);
    // Each answer belongs to a different check: 4 for a layout nobody knows, 3 for a known layout
    // that a 16-bit file can't fill.
    EXPECT_EQ(clip.GetSourceFrame(0x12345678, frame), 4);
    EXPECT_EQ(clip.GetSourceFrame(L(Layout::RGB10), frame), 3);
    clip.Close();
    // The clip was described before it was closed, so this gets past the check that gives 35 and
    // fails for want of a file.
    EXPECT_EQ(clip.GetSourceFrame(L(Layout::BGRA8U), frame), 22) << "closed file";
    EXPECT_EQ(creations, 0);

    // Opening and describing still work without the suites; only the frame request fails, with the
    // same answer as a failing creator.
    hostlib::HostServices::Get().SetSuitesAvailable(false);
    hostlib::Clip noSuites(ThePlugin());
    ASSERT_EQ(noSuites.Open(path), 0);
    ASSERT_EQ(noSuites.GetClipInfo(), 0);
    EXPECT_EQ(noSuites.GetSourceFrame(L(Layout::BGRA8U), frame), 4);
    EXPECT_EQ(creations, 0);
}

// An image whose end lies one byte past 4 GiB is refused before any frame
// or read; so is one that ends at 4 GiB exactly, as the file is far shorter.
TEST_F(FrameRequest, ImageEndingPastFourGiBIsRefusedBeforeAnyRead) {
    int creations = 0, reads = 0;
    hostlib::FrameStore::Get().SetCreateHook([&](const hostlib::FrameArgs&) {
        ++creations;
        return 0;
    });
    ZRT::SetFileReadHook([&](int64_t, uint32_t) {
        ++reads;
        return true;
    });
    for (const uint32_t imageOffset : {65537u, 65536u}) {
        SCOPED_TRACE(imageOffset);
        // Rows of 65535 bytes (16 words and their padding), 65536 of them:
        // the image ends at imageOffset + 2^32 - 65536.
        fixture::PictureRecipe picture;
        // Only one row is built, and the height in the header is raised afterwards. This gives a
        // header that claims 4 GiB of pixels without a file of that size.
        picture.height = 1;
        picture.endOfLinePadding = 65535 - 16 * 4;
        picture.imageOffset = imageOffset;
        auto bytes = picture.Build();
        // Byte 776 holds the number of lines in a DPX header. 65535 * 65536 is 2^32 - 65536, so
        // offset 65537 ends the image at 2^32 + 1 and offset 65536 at 2^32.
        fixture::Poke32(bytes, 776, 65536, picture.byteOrder);
        const std::string path = dir_ / "tall.dpx";
        fixture::WriteFile(path, bytes);
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path), 0);
        ASSERT_EQ(clip.GetClipInfo(), 0);
        // Opening and describing read the header, so the counts start again just before the
        // request.
        creations = reads = 0;
        hostlib::FramePtr frame;
        EXPECT_EQ(clip.GetSourceFrame(L(Layout::BGRA8U), frame), 22);
        EXPECT_EQ(creations, 0);
        EXPECT_EQ(reads, 0);
    }
}

// Pixel data past the end of the file answer 22 before any frame or read,
// also where the creator would fail; the last row's missing padding does
// not count.
TEST_F(FrameRequest, PixelDataPastTheEndOfTheFileAnswer22BeforeAnyFrame) {
    // Reads can come from several workers at once, so the counts are atomic.
    std::atomic<int> creations{0}, reads{0};
    ZRT::SetFileReadHook([&](int64_t, uint32_t) {
        ++reads;
        return true;
    });
    struct Case {
        const char* what;
        uint32_t padding;
        int64_t bytesShort;  // of the whole image, padding of the last row included
        int creator;         // the creator's answer
        int32_t result;
    };
    // The second case separates the two checks: if the creator were asked first, its failure would
    // give 4 instead of 22. The last two sit on either side of the limit: 8 bytes short loses only
    // the final padding, 9 also loses a byte of the last pixel.
    const Case cases[] = {
        {"one byte short", 0, 1, 0, 22},
        {"one byte short, the creator failing", 0, 1, 7, 22},
        {"padding short, pixels all there", 8, 8, 0, 0},
        {"padding and one pixel byte short", 8, 9, 0, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostlib::FrameStore::Get().SetCreateHook([&](const hostlib::FrameArgs&) {
            ++creations;
            return c.creator;
        });
        fixture::PictureRecipe picture;
        picture.width = 64;
        picture.height = 40;
        picture.endOfLinePadding = c.padding;
        // With padding 8 the image takes 264 * 40 = 10560 bytes. At 8 bytes short the file is
        // 12600 bytes long and ends exactly with the last pixel.
        picture.fileSize = static_cast<uint32_t>(2048 + (64 * 4 + c.padding) * 40 - c.bytesShort);
        auto clip = OpenDescribed(picture);
        creations = reads = 0;
        hostlib::FramePtr frame;
        EXPECT_EQ(clip->GetSourceFrame(L(Layout::BGRA8U), frame), c.result);
        // A request that succeeds asks for one frame. A refused one never gets as far as the
        // creator, whatever the creator would have answered.
        EXPECT_EQ(creations, c.result == 0 ? 1 : 0);
        EXPECT_EQ(reads == 0, c.result != 0);
    }
}

// A 1x1 image with end-of-line padding near 2^31 in a file of 816 to 2052
// bytes: no read (and so no band buffer) larger than the file rounded up to
// the read unit, and each read aligned.
TEST_F(FrameRequest, PaddingBombReadsNoMoreThanTheFile) {
    ZRT::DiskUtils::SetDiskReadUnitOverride(4096);
    const std::filesystem::path bad = std::filesystem::path(IMPORTER_TEST_DATA_DIR) / "bad";
    for (const char* name : {"eol-padding-bomb.dpx", "eol-padding-bomb.cin", "eol-padding-bomb-whole-pixel.dpx"}) {
        SCOPED_TRACE(name);
        const std::string path = (bad / name).string();
        const auto fileSize = std::filesystem::file_size(path);
        hostlib::Clip clip(ThePlugin());
        ASSERT_EQ(clip.Open(path), 0);
        // Turning the file down at the description is an accepted outcome too; no frames are
        // requested then.
        if (clip.GetClipInfo() != 0) continue;
        std::mutex m;
        std::vector<std::pair<int64_t, uint32_t>> reads;
        ZRT::SetFileReadHook([&](int64_t pos, uint32_t size) {
            std::lock_guard lock(m);
            reads.emplace_back(pos, size);
            return true;
        });
        for (const Layout layout : {Layout::BGRA8U, Layout::BGRA32F, Layout::RGB10, Layout::BGRA15U}) {
            hostlib::FramePtr frame;
            const int32_t r = clip.GetSourceFrame(L(layout), frame);
            // Which answer comes depends on the file and the layout, so any of the three will do.
            // What matters here is the size of the reads.
            EXPECT_TRUE(r == 0 || r == 3 || r == 22) << r;
        }
        ZRT::SetFileReadHook({});
        for (const auto& [pos, size] : reads) {
            EXPECT_EQ(pos % 4096, 0);
            // Both ends of the size range, 816 and 2052 bytes, round up to a single unit of 4096.
            EXPECT_LE(size, (fileSize + 4095) / 4096 * 4096);
        }
    }
}

// A file opened on an instance that described another one is not decoded
// with the other file's geometry: no frame until it is described itself.
TEST_F(FrameRequest, ReopenedInstanceMakesNoFrameUntilDescribed) {
    fixture::PictureRecipe wide;
    // Decoded with this geometry, the narrow file would have to supply 1920 * 8 * 4 = 61440 bytes,
    // while it holds 512 bytes of pixels.
    wide.width = 1920;
    wide.height = 8;
    fixture::PictureRecipe narrow;
    narrow.width = 16;
    narrow.height = 8;
    auto clip = OpenDescribed(wide, "wide.dpx");
    const std::string path = dir_ / "narrow.dpx";
    narrow.WriteTo(path);
    ASSERT_EQ(clip->Close(), 0);
    // The same Clip is used again, so what the instance learned from the wide file is still there
    // to be misused. Opening must make that description invalid.
    ASSERT_EQ(clip->Open(path), 0);
    hostlib::FramePtr frame;
    EXPECT_EQ(clip->GetSourceFrame(L(Layout::BGRA8U), frame), 35);
    EXPECT_FALSE(frame);
    ASSERT_EQ(clip->GetClipInfo(), 0);
    ASSERT_EQ(clip->GetSourceFrame(L(Layout::BGRA8U), frame), 0);
    ExpectFrame(*frame, narrow, "described after the reopen");
}

TEST_F(FrameRequest, ExecutorLimitZeroConvertsOnTheRequestingThread) {
    orvcore::threads::SetExecutorConcurrencyLimit(0);
    fixture::PictureRecipe picture;
    picture.width = 1024;
    // Packed pixels take 30 bits each, so a row is 3840 bytes and the picture about 4.6 MB. That
    // much work would be worth splitting, which makes it a fair check of the path without workers.
    picture.height = 1200;
    picture.encoding = Encoding::Packed10;
    auto clip = OpenDescribed(picture);  // its executor is made with limit 0
    hostlib::FramePtr frame;
    ASSERT_EQ(clip->GetSourceFrame(L(Layout::BGRA32F), frame), 0);
    ExpectFrame(*frame, picture, "limit 0");
}

// Many host threads, many instances, two requests on some instances at once.
TEST_F(FrameRequest, ManyThreadsManyInstances) {
    fixture::PictureRecipe picture;
    picture.width = 512;
    picture.height = 600;
    picture.encoding = Encoding::Sixteen;
    picture.byteOrder = ByteOrder::LittleEndian;
    const std::string path = dir_ / "stress.dpx";
    picture.WriteTo(path);
    constexpr int kClips = 4, kThreads = 8, kFrames = 6;
    std::vector<std::unique_ptr<hostlib::Clip>> clips;
    for (int i = 0; i < kClips; ++i) {
        clips.push_back(std::make_unique<hostlib::Clip>(ThePlugin()));
        ASSERT_EQ(clips.back()->Open(path), 0);
        ASSERT_EQ(clips.back()->GetClipInfo(), 0);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const uint32_t layouts[] = {L(Layout::BGRA8U), L(Layout::BGRA32F), L(Layout::BGRA15U)};
            for (int i = 0; i < kFrames; ++i) {
                hostlib::FramePtr frame;
                // Threads t and t + 4 share a clip. At the same step they ask for different
                // layouts, as 4 more modulo 3 is 1 more, so two requests on one instance can
                // compete for the table it keeps.
                if (clips[static_cast<std::size_t>(t % kClips)]->GetSourceFrame(layouts[(t + i) % 3], frame) != 0)
                    ++failures;
                else if (i == kFrames - 1)
                    ExpectFrame(*frame, picture, "stress");
            }
        });
    }
    // The threads use the clips, the picture and the counter by reference, so they must end before
    // those are destroyed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
}

// The instance keeps its last table between frames: a frame after a change
// of settings or layout, and one after changing back, match the frame a new
// instance makes with those settings.
TEST_F(FrameRequest, KeptTableFollowsTheSettingsAndTheLayout) {
    for (const Encoding encoding : {Encoding::Filled10, Encoding::Sixteen}) {
        fixture::PictureRecipe picture;
        picture.encoding = encoding;
        picture.width = 32;
        picture.height = 6;
        const int32_t depth = picture.BitsPerSample();
        ImporterDPXPrefsRec plain = MakeDefaultPrefs(depth), bright = plain, logConversion = plain;
        bright.gamma = 2.2f;
        logConversion.logConversion = 1;
        // The order matters: plain comes back after bright, which catches a table that is kept too
        // long, and the step from logConversion to bright changes two settings at once. The second
        // layout starts over with plain, so layout and settings change together there.
        const ImporterDPXPrefsRec* records[] = {&plain, &bright, &plain, &logConversion, &bright};
        auto kept = OpenDescribed(picture);
        for (const uint32_t layout : {L(Layout::BGRA8U), L(Layout::BGRA32F)})
            for (const ImporterDPXPrefsRec* record : records) {
                SCOPED_TRACE(testing::Message() << depth << "-bit layout " << layout << " gamma " << record->gamma
                                                << " log " << int(record->logConversion));
                hostlib::FramePtr got, want;
                ASSERT_EQ(kept->GetSourceFrame(layout, record, got), 0);
                // The new clip lasts only for this statement, so the frame it made has to outlive
                // its instance. It writes to its own file name and leaves the kept clip's file
                // alone.
                ASSERT_EQ(OpenDescribed(picture, "fresh.dpx")->GetSourceFrame(layout, record, want), 0);
                ASSERT_EQ(got->bytes, want->bytes);
                EXPECT_EQ(std::memcmp(got->pixels, want->pixels, got->bytes), 0);
            }
    }
}

TEST_F(FrameRequest, InstanceDisposedRightAfterAFrame) {
    fixture::PictureRecipe picture;
    picture.width = 256;
    picture.height = 64;
    // The frame is declared after the clip, so it is released first and the instance goes right
    // after it. Whether tasks are still queued at that moment is a matter of timing, and twenty
    // rounds give it more chances to happen.
    for (int i = 0; i < 20; ++i) {
        auto clip = OpenDescribed(picture);
        hostlib::FramePtr frame;
        ASSERT_EQ(clip->GetSourceFrame(L(Layout::BGRA8U), frame), 0);
    }  // each clip's selector 9 waits for its queued tasks
}

} // namespace
