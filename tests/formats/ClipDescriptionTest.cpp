// Clip description on an instance, against a host built here: the answer,
// the instance fields, and exactly which bytes of the host's records change.
#include "ClipInfoChecks.h"
#include "DpxFixture.h"
#include "FakeHost.h"
#include "formats/HeaderRecognition.h"
#include "formats/ClipDescription.h"
#include "formats/ClipFacts.h"
#include "protocol/ResultCodes.h"
#include "prefs/ImporterDPXPrefsRec.h"
#include "protocol/HostRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using fakehost::FakeHost;
using fixture::ByteOrder;
using fixture::Encoding;
using fixture::FileFormat;
using fixture::PictureRecipe;

// Fill value for a record before the call: a byte that still holds it afterwards counts as not
// written. A write that happened to store 0xEE would go unnoticed.
constexpr uint8_t kUntouched = 0xEE;

// The host's clip record as raw bytes, so that writes beside the fields show up too. Every byte
// starts as the fill value except the settings pointer, which is null so that clip description
// allocates a record; the fill pattern would look like an address.
struct ClipInfo {
    alignas(8) std::array<uint8_t, 214> bytes;
    ClipInfo() {
        bytes.fill(kUntouched);
        SetPrefs(nullptr);
    }
    template <class T, std::size_t Offset>
    T Get(hostrec::Field<T, Offset> field) const {
        return hostrec::Get(bytes.data(), field);
    }
    char* Prefs() const { return Get(hostrec::clipinfo::prefs); }
    void SetPrefs(char* p) { hostrec::Put(bytes.data(), hostrec::clipinfo::prefs, p); }
};

// The offsets clip description writes when it completes the record.
std::set<std::size_t> InfoFieldBytes(bool aspect) {
    using namespace hostrec::clipinfo;
    // Fields are spread into single byte offsets, from offset up to but not including end, so that
    // the record can be checked byte by byte. The settings pointer is not in the set, since tests
    // compare it on its own.
    std::set<std::size_t> s;
    const auto add = [&](auto field) {
        for (std::size_t i = field.offset; i < field.end; ++i) s.insert(i);
    };
    add(attribute0);
    add(width);
    add(height);
    add(attribute12);
    add(attribute22);
    add(attribute26);
    add(attribute31);
    add(attribute54);
    // The aspect fields are written only for a usable ratio, and before the settings are checked,
    // so callers choose whether the expected set holds them.
    if (aspect) {
        add(aspectHorizontal);
        add(aspectVertical);
    }
    return s;
}

// Takes the place of opening a file: the bytes are cut or zero-filled to the header size, copied
// in and recognised, which also leaves the fields in machine order. ASSERT_EQ returns only from
// this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void Load(ClipFacts& clip, std::vector<uint8_t> file) {
    file.resize(ClipFacts::kHeaderSize);
    std::memcpy(clip.header, file.data(), ClipFacts::kHeaderSize);
    ASSERT_EQ(RecognizeHeader(clip.header, clip.swapBytes), RES_OK);
}

// Machine-order patches of the recognised header image.
void Patch32(ClipFacts& clip, std::size_t at, uint32_t v) { std::memcpy(clip.header + at, &v, 4); }
// Both patches have to follow Load, which overwrites the whole header. The element count at 770
// and the encoding at 806 take two bytes, the picture size at 772 and 776 takes four.
void Patch16(ClipFacts& clip, std::size_t at, uint16_t v) { std::memcpy(clip.header + at, &v, 2); }

PictureRecipe Dpx(Encoding encoding, uint32_t width) {
    PictureRecipe s;
    s.encoding = encoding;
    s.width = width;
    s.height = 2;
    s.codes.assign(std::size_t{width} * 2, {});
    return s;
}

PictureRecipe Cineon(Encoding encoding) {
    PictureRecipe s;
    s.format = FileFormat::Cineon;
    s.encoding = encoding;
    s.width = 32;
    s.height = 3;
    return s;
}

// Each row is built, loaded, patched and described, and then the clip's own facts and the two host
// records are compared. Refused formats go through the same checks as accepted ones, because the
// host still gets the size, the aspect and a settings record with the refusal.
TEST(ClipDescription, FormatTable) {
    struct Case {
        const char* name;
        PictureRecipe picture;
        std::function<void(ClipFacts&)> patch;  // after recognition
        int32_t result;
        // The depth reported is not always the header's number: the byte is read as signed, so 200
        // becomes 200 - 256 = -56, and a float element that decodes has its 32 reported as 16. A
        // float element that is refused keeps its 32.
        int32_t width, height, bitDepth;
        bool packed;
        // No value means the header's ratio is unusable, and then the two fields must keep the
        // fill.
        std::optional<std::pair<uint32_t, uint32_t>> aspect;  // written at 34 / 38
    };
    const auto none = [](ClipFacts&) {};
    // The widest row is the one whose width times 16 still fits a signed 32-bit number: 0x7FFFFFFF
    // / 16 = 134217727 gives 2147483632, while one more pixel gives 2147483648, which does not
    // fit. The limit is the same for 16-bit and 10-bit filled data. A descriptor refusal stands
    // even when the size is bad as well.
    const Case cases[] = {
        {"10-bit filled 1921", With(Dpx(Encoding::Filled10, 1921), [](auto& s) { s.packing = 1; }), none, RES_OK,
         1921, 2, 10, false, std::pair{1u, 1u}},
        {"10-bit packed 1024", Dpx(Encoding::Packed10, 1024), none, RES_OK, 1024, 2, 10, true, std::pair{1u, 1u}},
        {"10-bit packed 1000", Dpx(Encoding::Packed10, 1000), none, RES_OK, 1000, 2, 10, true, std::pair{1u, 1u}},
        {"16-bit little-endian",
         With(Dpx(Encoding::Sixteen, 64), [](auto& s) { s.byteOrder = ByteOrder::LittleEndian; }), none, RES_OK, 64,
         2, 16, false, std::pair{1u, 1u}},
        {"16-bit packing 0 is not packed", With(Dpx(Encoding::Sixteen, 20), [](auto& s) { s.packing = 0; }), none,
         RES_OK, 20, 2, 16, false, std::pair{1u, 1u}},
        {"bit size 8", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.bitSize = 8; }), none, RES_OK, 16, 2, 8,
         false, std::pair{1u, 1u}},
        {"bit size 12", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.bitSize = 12; }), none, RES_OK, 16, 2, 12,
         false, std::pair{1u, 1u}},
        {"12-bit packed", With(Dpx(Encoding::Packed10, 16), [](auto& s) { s.bitSize = 12; }), none, RES_OK, 16, 2,
         12, true, std::pair{1u, 1u}},
        {"float counts as 16-bit codes", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.bitSize = 32; }), none,
         RES_OK, 16, 2, 16, false, std::pair{1u, 1u}},
        {"bit size 64", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.bitSize = 64; }), none,
         RES_UNSUPPORTED_IMAGE, 16, 2, 64, false, std::pair{1u, 1u}},
        {"run-length encoded", Dpx(Encoding::Sixteen, 16), [](ClipFacts& c) { Patch16(c, 806, 1); },
         RES_UNSUPPORTED_IMAGE, 16, 2, 16, false, std::pair{1u, 1u}},
        {"signed samples", Dpx(Encoding::Filled10, 16), [](ClipFacts& c) { Patch32(c, 780, 1); },
         RES_UNSUPPORTED_IMAGE, 16, 2, 10, false, std::pair{1u, 1u}},
        {"float YCbCr", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.bitSize = 32; s.descriptor = 102; }),
         none, RES_UNSUPPORTED_IMAGE, 16, 2, 32, false, std::pair{1u, 1u}},
        {"green alone", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.descriptor = 2; }), none,
         RES_UNSUPPORTED_DESCRIPTOR, 16, 2, 10, false, std::pair{1u, 1u}},
        {"the first element that decodes", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.descriptor = 2; }),
         [](ClipFacts& c) {
             // The count at 770 admits a second element. Elements are 72 bytes apart, the first at
             // 780 and the second at 852, with the descriptor at +20 and the bit size at +23.
             // Green alone does not decode, so the 12 bits of the second element become the clip's
             // depth.
             Patch16(c, 770, 2);
             c.header[852 + 20] = 51;  // element 2: 12-bit RGBA
             c.header[852 + 23] = 12;
         },
         RES_OK, 16, 2, 12, false, std::pair{1u, 1u}},
        {"elements counted past 8 are one", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.descriptor = 2; }),
         [](ClipFacts& c) {
             // The second element would decode as in the row before, but a count of 9 is over the
             // limit of 8 and is taken as 1. Only the green element is considered, hence its 10
             // bits and the descriptor refusal.
             Patch16(c, 770, 9);
             c.header[852 + 20] = 51;
             c.header[852 + 23] = 12;
         },
         RES_UNSUPPORTED_DESCRIPTOR, 16, 2, 10, false, std::pair{1u, 1u}},
        {"bit size byte 200", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.bitSize = 200; }), none,
         RES_UNSUPPORTED_IMAGE, 16, 2, -56, false, std::pair{1u, 1u}},
        {"16-bit RGBA", With(Dpx(Encoding::Sixteen, 16), [](auto& s) { s.descriptor = 51; }), none, RES_OK, 16, 2,
         16, false, std::pair{1u, 1u}},
        {"aspect 0", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.pixelAspectHorizontal = 0; }), none, RES_OK,
         16, 2, 10, false, std::nullopt},
        {"aspect undefined",
         With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.pixelAspectHorizontal = fixture::kUndefined; }), none,
         RES_OK, 16, 2, 10, false, std::nullopt},
        {"aspect 1 : undefined", With(Dpx(Encoding::Filled10, 16), [](auto& s) {
             // The horizontal value alone decides whether the ratio is used: 0 or undefined there
             // writes nothing, whereas an undefined vertical value is passed on as 0xFFFFFFFF.
             s.pixelAspectHorizontal = 1;
             s.pixelAspectVertical = fixture::kUndefined;
         }),
         none, RES_OK, 16, 2, 10, false, std::pair{1u, 0xFFFFFFFFu}},
        {"Cineon 10-bit", Cineon(Encoding::Filled10), none, RES_OK, 32, 3, 10, false, std::nullopt},
        {"Cineon 16-bit little-endian",
         With(Cineon(Encoding::Sixteen), [](auto& s) { s.byteOrder = ByteOrder::LittleEndian; }), none, RES_OK, 32,
         3, 16, false, std::nullopt},
        {"Cineon one channel", With(Cineon(Encoding::Filled10), [](auto& s) { s.channels = 1; }), none, RES_OK, 32,
         3, 10, false, std::nullopt},
        {"Cineon two channels", With(Cineon(Encoding::Filled10), [](auto& s) { s.channels = 2; }), none,
         RES_UNSUPPORTED_IMAGE, 32, 3, 10, false, std::nullopt},
        {"Cineon interleave 1", With(Cineon(Encoding::Filled10), [](auto& s) { s.interleave = 1; }), none,
         RES_UNSUPPORTED_IMAGE, 32, 3, 10, false, std::nullopt},
        {"Cineon packing 0", With(Cineon(Encoding::Filled10), [](auto& s) { s.cineonPacking = 0; }), none,
         RES_UNSUPPORTED_IMAGE, 32, 3, 10, false, std::nullopt},
        {"Cineon 8 bits", With(Cineon(Encoding::Filled10), [](auto& s) { s.bitSize = 8; }), none, RES_OK, 32, 3, 8,
         false, std::nullopt},
        {"Cineon 32 bits", With(Cineon(Encoding::Filled10), [](auto& s) { s.bitSize = 32; }), none,
         RES_UNSUPPORTED_IMAGE, 32, 3, 32, false, std::nullopt},
        // Frames that cannot be sized.
        {"width 0", Dpx(Encoding::Filled10, 16), [](ClipFacts& c) { Patch32(c, 772, 0); }, RES_UNSUPPORTED_IMAGE,
         0, 2, 10, false, std::pair{1u, 1u}},
        {"height 0", Dpx(Encoding::Filled10, 16), [](ClipFacts& c) { Patch32(c, 776, 0); },
         RES_UNSUPPORTED_IMAGE, 16, 0, 10, false, std::pair{1u, 1u}},
        {"negative height", Dpx(Encoding::Filled10, 16), [](ClipFacts& c) { Patch32(c, 776, 0xFFFFFFF0u); },
         RES_UNSUPPORTED_IMAGE, 16, -16, 10, false, std::pair{1u, 1u}},
        {"widest 16-bit row", Dpx(Encoding::Sixteen, 16), [](ClipFacts& c) { Patch32(c, 772, 0x7FFFFFFF / 16); },
         RES_OK, 0x7FFFFFFF / 16, 2, 16, false, std::pair{1u, 1u}},
        {"widest filled row", Dpx(Encoding::Filled10, 16),
         [](ClipFacts& c) { Patch32(c, 772, 0x7FFFFFFF / 16); }, RES_OK, 0x7FFFFFFF / 16, 2, 10, false,
         std::pair{1u, 1u}},
        {"one past the widest", Dpx(Encoding::Filled10, 16),
         [](ClipFacts& c) { Patch32(c, 772, 0x7FFFFFFF / 16 + 1); }, RES_UNSUPPORTED_IMAGE,
         0x7FFFFFFF / 16 + 1, 2, 10, false, std::pair{1u, 1u}},
        {"huge padding", Dpx(Encoding::Filled10, 16), [](ClipFacts& c) { Patch32(c, 812, 0x7FFFFFF0u); },
         RES_UNSUPPORTED_IMAGE, 16, 2, 10, false, std::pair{1u, 1u}},
        {"descriptor keeps its answer", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.descriptor = 2; }),
         [](ClipFacts& c) { Patch32(c, 772, 0); }, RES_UNSUPPORTED_DESCRIPTOR, 0, 2, 10, false,
         std::pair{1u, 1u}},
        {"packed rows of any width, height 0", Dpx(Encoding::Packed10, 1000),
         [](ClipFacts& c) { Patch32(c, 776, 0); }, RES_UNSUPPORTED_IMAGE, 1000, 0, 10, true, std::pair{1u, 1u}},
        {"Cineon width 0", Cineon(Encoding::Filled10), [](ClipFacts& c) { Patch32(c, 200, 0); },
         RES_UNSUPPORTED_IMAGE, 0, 3, 10, false, std::nullopt},
        // A clip whose element decodes keeps its depth and packing when it
        // cannot be sized; one refused for its element answers for the
        // element's own bits, packed only when they are 10.
        {"float too wide", With(Dpx(Encoding::Filled10, 16), [](auto& s) { s.bitSize = 32; }),
         [](ClipFacts& c) { Patch32(c, 772, 0x7FFFFFFF / 16 + 1); }, RES_UNSUPPORTED_IMAGE, 0x7FFFFFFF / 16 + 1, 2,
         16, false, std::pair{1u, 1u}},
        {"12-bit packed, run-length", With(Dpx(Encoding::Packed10, 16), [](auto& s) { s.bitSize = 12; }),
         [](ClipFacts& c) { Patch16(c, 806, 1); }, RES_UNSUPPORTED_IMAGE, 16, 2, 12, false, std::pair{1u, 1u}},
        {"10-bit packed, red alone", With(Dpx(Encoding::Packed10, 16), [](auto& s) { s.descriptor = 1; }), none,
         RES_UNSUPPORTED_DESCRIPTOR, 16, 2, 10, true, std::pair{1u, 1u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        ClipFacts clip;
        ASSERT_NO_FATAL_FAILURE(Load(clip, c.picture.Build()));
        c.patch(clip);
        ClipInfo info;

        EXPECT_EQ(DescribeClip(clip, info.bytes.data(), host.StdParams()), c.result);
        EXPECT_EQ(clip.formatResult, c.result);
        EXPECT_EQ(clip.format.width, c.width);
        // Sizes are compared as signed numbers, so a height of 0xFFFFFFF0 comes out as -16,
        // refused but still reported.
        EXPECT_EQ(clip.format.height, c.height);
        EXPECT_EQ(clip.format.BitDepth(), c.bitDepth);
        EXPECT_EQ(clip.format.Packed(), c.packed);

        // Every answer but 37 completes both records.
        ExpectClipInfoWritten(info.bytes.data(), c.width, c.height, c.aspect);
        const std::set<std::size_t> written = InfoFieldBytes(c.aspect.has_value());
        // The check stops at 206 because the last eight of the 214 bytes hold the settings
        // pointer, which the call replaces with a new block.
        for (std::size_t i = 0; i < 206; ++i) {
            if (!written.count(i)) {
                EXPECT_EQ(info.bytes[i], kUntouched) << "byte " << i;
            }
        }
        // Fatal, because the copy below reads through this pointer. It also proves that the new
        // record was allocated through the host.
        ASSERT_TRUE(host.Owns(info.Prefs()));
        ImporterDPXPrefsRec rec;
        std::memcpy(&rec, info.Prefs(), sizeof rec);
        // The defaults follow the depth reported above, refused or not, so the row with byte 200
        // expects the defaults for -56.
        ImporterDPXPrefsRec expected = MakeDefaultPrefs(c.bitDepth);
        expected.fileFormat = c.picture.format == FileFormat::DPX ? 0 : 1;
        EXPECT_EQ(0, std::memcmp(&rec, &expected, sizeof rec));
    }
}

// Pins the order of the work: the format is judged and the aspect written whatever the stored
// settings say, and the remaining fields are filled in only when the settings pass.
TEST(ClipDescription, BadSettingsStopBeforeTheRecord) {
    FakeHost host;
    ClipFacts clip;
    PictureRecipe picture = Dpx(Encoding::Filled10, 16);
    picture.pixelAspectHorizontal = 4;
    picture.pixelAspectVertical = 3;
    ASSERT_NO_FATAL_FAILURE(Load(clip, picture.Build()));

    ImporterDPXPrefsRec stored = MakeDefaultPrefs(10);
    // Above 1023, the largest 10-bit code, and therefore out of range for this clip.
    stored.inputWhitePoint = 2000;
    ClipInfo info;
    char* block = host.Block(&stored, sizeof stored);
    info.SetPrefs(block);

    EXPECT_EQ(DescribeClip(clip, info.bytes.data(), host.StdParams()), RES_BAD_SETTINGS);
    EXPECT_EQ(clip.formatResult, RES_OK) << "frames are judged on the format alone";
    EXPECT_EQ(clip.format.width, 16);
    EXPECT_EQ(clip.format.BitDepth(), 10);
    EXPECT_EQ(info.Get(hostrec::clipinfo::aspectHorizontal), 4u);
    EXPECT_EQ(info.Get(hostrec::clipinfo::aspectVertical), 3u);
    // Asked for without the aspect bytes, since those two fields are written even though the
    // settings are refused.
    for (std::size_t i : InfoFieldBytes(false)) EXPECT_EQ(info.bytes[i], kUntouched) << "byte " << i;
    EXPECT_EQ(info.Prefs(), block);
}

TEST(ClipDescription, HostWithoutMemory) {
    FakeHost host;
    // The record starts with a null settings pointer, so describing the clip needs a new block and
    // meets this refusal.
    host.refuseNewPtr = true;
    ClipFacts clip;
    ASSERT_NO_FATAL_FAILURE(Load(clip, Dpx(Encoding::Filled10, 16).Build()));
    ClipInfo info;
    EXPECT_EQ(DescribeClip(clip, info.bytes.data(), host.StdParams()), RES_OTHER_ERROR);
    EXPECT_EQ(clip.formatResult, RES_OK) << "frames are judged on the format alone";
    EXPECT_EQ(info.Prefs(), nullptr);
    for (std::size_t i : InfoFieldBytes(false)) EXPECT_EQ(info.bytes[i], kUntouched) << "byte " << i;
}

// An instance that clip description creates has read no file.
TEST(ClipDescription, InstanceWithoutFile) {
    FakeHost host;
    ClipFacts clip;
    // The starting value is a refusal, so a clip that was never described does not pass for a
    // readable one.
    EXPECT_EQ(clip.formatResult, RES_UNSUPPORTED_IMAGE);

    ClipInfo fresh;
    EXPECT_EQ(DescribeClip(clip, fresh.bytes.data(), host.StdParams()), RES_UNSUPPORTED_IMAGE);
    EXPECT_EQ(clip.format.BitDepth(), 0);
    // Without a header the depth is 0 and the record is made from that: its limits come out as all
    // ones, and its file format is 1, the value otherwise given to Cineon.
    ImporterDPXPrefsRec rec;
    std::memcpy(&rec, fresh.Prefs(), sizeof rec);
    EXPECT_EQ(rec.maxCodeValue, 0xFFFFFFFFu);
    EXPECT_EQ(rec.inputWhitePoint, 0xFFFF);
    EXPECT_EQ(rec.fileFormat, 1);

    ClipInfo stored;
    // Defaults made for 10 bits do not suit a clip of depth 0, and the settings answer takes
    // precedence over the format refusal returned above.
    const ImporterDPXPrefsRec v3 = MakeDefaultPrefs(10);
    stored.SetPrefs(host.Block(&v3, sizeof v3));
    EXPECT_EQ(DescribeClip(clip, stored.bytes.data(), host.StdParams()), RES_BAD_SETTINGS);
}

// Only packing 2 on 10-bit data is method B; other odd values are method A.
TEST(ClipDescription, PackingMethods) {
    struct Case {
        const char* name;
        PictureRecipe picture;
        bool packed, methodB;
    };
    const auto packing = [](uint16_t v) { return [v](PictureRecipe& s) { s.packing = v; }; };
    // Values 3, 0x200 and 0xFFFF probe how the number is compared: 3 has the bit of 2 set, 0x200
    // is 2 with its bytes exchanged and 0xFFFF has all bits set, yet none may count as method B.
    const Case cases[] = {
        {"packing 0", Dpx(Encoding::Packed10, 32), true, false},
        {"packing 1", With(Dpx(Encoding::Filled10, 20), packing(1)), false, false},
        {"packing 2", Dpx(Encoding::Filled10B, 20), false, true},
        {"packing 2 little-endian",
         With(Dpx(Encoding::Filled10B, 20), [](auto& s) { s.byteOrder = ByteOrder::LittleEndian; }), false, true},
        {"packing 3", With(Dpx(Encoding::Filled10, 20), packing(3)), false, false},
        {"packing 0x200", With(Dpx(Encoding::Filled10, 20), packing(0x200)), false, false},
        {"packing 0xFFFF", With(Dpx(Encoding::Filled10, 20), packing(0xFFFF)), false, false},
        {"16-bit packing 2", With(Dpx(Encoding::Sixteen, 20), packing(2)), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        ClipFacts clip;
        ASSERT_NO_FATAL_FAILURE(Load(clip, c.picture.Build()));
        ClipInfo info;
        EXPECT_EQ(DescribeClip(clip, info.bytes.data(), host.StdParams()), RES_OK);
        EXPECT_EQ(clip.format.Packed(), c.packed);
        EXPECT_EQ(clip.format.MethodB(), c.methodB);
    }
}

// Colorimetric 7 to 10 are the 601 systems (and their composites): YCbCr from
// them takes the 601 matrix; every other code the 709 one.
TEST(ClipDescription, ColorimetricChoosesTheMatrix) {
    // Codes 6 and 11 sit just outside the range on either side, so a limit that is off by one
    // fails.
    const std::pair<uint8_t, bool> cases[] = {{0, false}, {5, false}, {6, false}, {7, true},
                                              {8, true},  {9, true},  {10, true}, {11, false}};
    for (const auto& [code, rec601] : cases) {
        SCOPED_TRACE(int{code});
        std::vector<uint8_t> file = Dpx(Encoding::Filled10, 16).Build();
        // The colorimetric byte is at +22 of the first element, 780 + 22 = 802. It is set in the
        // file before Load, and as a single byte it needs no byte order.
        fixture::Poke8(file, 802, code);
        FakeHost host;
        ClipFacts clip;
        ASSERT_NO_FATAL_FAILURE(Load(clip, file));
        ClipInfo info;
        EXPECT_EQ(DescribeClip(clip, info.bytes.data(), host.StdParams()), RES_OK);
        EXPECT_EQ(clip.format.picture.rec601, rec601);
    }
}

// One ClipFacts serves every load, so a flag that is set for method B and not cleared otherwise
// would survive into the next file. Each round loads method B again, so that the second successor
// is not helped by the first having cleared the flag.
TEST(ClipDescription, ReopenedFileKeepsNoMethodB) {
    FakeHost host;
    ClipFacts clip;
    for (const PictureRecipe& next : {Cineon(Encoding::Filled10), Dpx(Encoding::Filled10, 16)}) {
        ASSERT_NO_FATAL_FAILURE(Load(clip, Dpx(Encoding::Filled10B, 16).Build()));
        ClipInfo first;
        ASSERT_EQ(DescribeClip(clip, first.bytes.data(), host.StdParams()), RES_OK);
        ASSERT_TRUE(clip.format.MethodB());
        ASSERT_NO_FATAL_FAILURE(Load(clip, next.Build()));
        ClipInfo second;
        EXPECT_EQ(DescribeClip(clip, second.bytes.data(), host.StdParams()), RES_OK);
        EXPECT_FALSE(clip.format.MethodB());
    }
}

// The counterpart for the packed flag: 10-bit packed DPX leaves it set, and a Cineon header has to
// clear it, otherwise filled rows would be taken for packed ones.
TEST(ClipDescription, ReopenedAsCineonIsNotPacked) {
    FakeHost host;
    ClipFacts clip;
    ASSERT_NO_FATAL_FAILURE(Load(clip, Dpx(Encoding::Packed10, 32).Build()));
    ClipInfo first;
    ASSERT_EQ(DescribeClip(clip, first.bytes.data(), host.StdParams()), RES_OK);
    ASSERT_TRUE(clip.format.Packed());

    ASSERT_NO_FATAL_FAILURE(Load(clip, Cineon(Encoding::Filled10).Build()));
    ClipInfo second;
    EXPECT_EQ(DescribeClip(clip, second.bytes.data(), host.StdParams()), RES_OK);
    EXPECT_FALSE(clip.format.Packed());
}

} // namespace
