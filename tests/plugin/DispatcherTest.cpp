// The selector table as a host sees it through the entry point.
#include "PluginTestSupport.h"

#include "hostlib/Clip.h"
#include "hostlib/Records.h"

#include <cstring>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

int32_t Call(int32_t selector, void* p1, void* p2) { return ThePlugin()->Call(selector, p1, p2); }

TEST(Dispatcher, StartupWritesOnlyItsTwoFields) {
    auto record = Patterned<56>();
    const auto before = record;
    EXPECT_EQ(Call(0, record.data(), nullptr), 400);
    std::vector<std::size_t> changed = ChangedOffsets(before, record);
    // The two fields take four bytes each, from 36 and from 52. ElementsAre fails on an extra
    // offset as well as on an absent one, so a stray write anywhere in the record shows.
    EXPECT_THAT(changed, ElementsAre(36, 37, 38, 39, 52, 53, 54, 55));
    EXPECT_EQ(hostrec::Get(record.data(), hostrec::startup::answer36), 1);
    EXPECT_EQ(hostrec::Get(record.data(), hostrec::startup::answer52), 1);
}

TEST(Dispatcher, FixedAnswers) {
    // Both parameters are null, so these selectors must answer without reading or writing a
    // record.
    EXPECT_EQ(Call(1, nullptr, nullptr), 0);
    EXPECT_EQ(Call(28, nullptr, nullptr), 100);
    EXPECT_EQ(Call(36, nullptr, nullptr), 101);
}

TEST(Dispatcher, UnhandledSelectorsAnswer3AndWriteNothing) {
    // The list mixes gaps between handled selectors with numbers below and above them, down to
    // INT32_MIN, so a lookup must cope with any 32-bit value.
    for (int32_t selector : {66, -1, 2, 3, 5, 12, 13, 23, 40, 55, 57, 1000, INT32_MIN}) {
        auto r1 = Patterned<64>(), r2 = Patterned<64>(0x5A);
        const auto b1 = r1, b2 = r2;
        EXPECT_EQ(Call(selector, r1.data(), r2.data()), 3) << selector;
        EXPECT_THAT(ChangedOffsets(b1, r1), IsEmpty()) << selector;
        EXPECT_THAT(ChangedOffsets(b2, r2), IsEmpty()) << selector;
    }
}

TEST(Dispatcher, DisposeWithoutInstanceLeavesTheSlot) {
    void* slot = reinterpret_cast<void*>(uintptr_t{0x1234});
    // Selector 9 takes the slot first and the instance second. With a null instance it must refuse
    // and leave the slot's value, which is no real address, as it was.
    EXPECT_EQ(Call(9, &slot, nullptr), 3);
    EXPECT_EQ(slot, reinterpret_cast<void*>(uintptr_t{0x1234}));
}

TEST(Dispatcher, CloseWithNullSlotAnswers0) { EXPECT_EQ(Call(8, nullptr, nullptr), 0); }

// A clip without a file: selector 37 makes the instance.
struct DescribedInstance {
    hostlib::Clip clip{ThePlugin()};
    // The result isn't looked at, since there is no file to describe; what counts is that the call
    // leaves an instance in the clip.
    DescribedInstance() { clip.GetClipInfo(); }
    void* instance() const { return clip.Instance(); }
};

TEST(Dispatcher, InstanceSelectorsAnswer5WithoutAnInstanceAnd3WithOne) {
    DescribedInstance d;
    ASSERT_NE(d.instance(), nullptr);
    for (int32_t selector : {46, 56, 59, 60, 58, 61, 62, 63, 64, 65}) {
        // These four selectors take their record in the first parameter, the other six in the
        // second.
        const bool onP1 = selector == 46 || selector == 56 || selector == 59 || selector == 60;
        std::array<uint8_t, 16> record{};
        auto call = [&] { return onP1 ? Call(selector, record.data(), nullptr) : Call(selector, nullptr, record.data()); };
        EXPECT_EQ(call(), 5) << selector;
        void* instance = d.instance();
        // The record starts with the instance pointer. While its bytes are zero the instance reads
        // as null and the answer is 5; with a real pointer there it becomes 3.
        std::memcpy(record.data(), &instance, sizeof instance);
        EXPECT_EQ(call(), 3) << selector;
    }
}

TEST(Dispatcher, SelectorsNeedingAnInstanceAnswer5) {
    std::array<uint8_t, 68> record{};
    EXPECT_EQ(Call(27, nullptr, record.data()), 5);
    EXPECT_EQ(Call(47, nullptr, record.data()), 5);
    EXPECT_EQ(Call(52, nullptr, record.data()), 5);
    EXPECT_EQ(Call(45, record.data(), nullptr), 5);
}

TEST(Dispatcher, FrameSize) {
    DescribedInstance d;
    hostlib::FrameSizeRecord r;
    // The fill is not zero, so the zero width and height expected at the end can only come from
    // the call.
    r.bytes.fill(0x77);
    r.Put(hostrec::framesize::instance, d.instance());
    r.Put(hostrec::framesize::variant, 1);
    const auto before = r.bytes;
    // A variant other than 0 is turned down even with a valid instance, and the record stays as it
    // was.
    EXPECT_EQ(Call(45, r.data(), nullptr), 3);
    EXPECT_EQ(r.bytes, before);

    r.Put(hostrec::framesize::variant, 0);
    EXPECT_EQ(Call(45, r.data(), nullptr), 0);
    // Described without a file: an all-zero header gives 0 by 0.
    EXPECT_EQ(r.Get(hostrec::framesize::width), 0);
    EXPECT_EQ(r.Get(hostrec::framesize::height), 0);
}

TEST(FormatDescription, IndexZeroFillsTheRecord) {
    auto record = Patterned<556>(0);
    ASSERT_EQ(Call(14, nullptr, record.data()), 0);
    // The bytes are the letters X, P, D and a zero, which is 0x00445058 stored with the low byte
    // first.
    EXPECT_THAT(std::vector<uint8_t>(record.begin(), record.begin() + 4), ElementsAre(0x58, 0x50, 0x44, 0x00));
    using namespace hostrec::formatdesc;
    EXPECT_EQ(hostrec::Get(record.data(), flags), 0xE010u);
    EXPECT_STREQ(hostrec::Bytes(record.data(), displayName), "Cineon/DPX File");
    EXPECT_STREQ(hostrec::Bytes(record.data(), shortName), "DPX");
    // The extensions are zero-terminated strings in a row, closed by an empty one. A string
    // comparison would stop after "dpx", so all 9 bytes are compared.
    EXPECT_EQ(std::memcmp(hostrec::Bytes(record.data(), extensions), "dpx\0cin\0\0", 9), 0);
}

TEST(FormatDescription, OtherIndicesAnswer301AndWriteNothing) {
    // The index travels in the pointer-sized first parameter, which is why the null pointer in the
    // test above means index 0.
    for (intptr_t index : {intptr_t{1}, intptr_t{-1}, intptr_t{0x100000001}}) {
        auto record = Patterned<556>();
        const auto before = record;
        const int32_t r = ThePlugin()->Call(14, index, reinterpret_cast<intptr_t>(record.data()));
        // Only the low 32 bits count: 0x100000001 is index 1.
        EXPECT_EQ(r, 301) << index;
        EXPECT_EQ(record, before) << index;
    }
}

} // namespace

#include "orvcore/config/Localizer.h"

namespace {

// A translation longer than its field is cut, never copied past it.
TEST(FormatDescription, LongTranslationsAreCutToTheirFields) {
    orvcore::config::SetTranslationTable({{"$$$/Tarnel/Importers/ImporterDPX/Name", std::string(400, 'n')},
                                          {"$$$/Tarnel/Importers/ImporterDPX/ShortName", std::string(40, 's')}});
    auto record = Patterned<556>();
    const int32_t r = ThePlugin()->Call(14, nullptr, record.data());
    // The table is shared by the whole process, so it is cleared before the first assertion can
    // leave the test.
    orvcore::config::SetTranslationTable({});
    ASSERT_EQ(r, 0);
    using namespace hostrec::formatdesc;
    // 255 of the 400 characters are kept, followed by the terminator; the short name keeps 31 of
    // its 40 in the same way.
    EXPECT_EQ(std::string(hostrec::Bytes(record.data(), displayName)), std::string(255, 'n'));
    EXPECT_EQ(std::string(hostrec::Bytes(record.data(), shortName)), std::string(31, 's'));
    EXPECT_EQ(std::memcmp(hostrec::Bytes(record.data(), extensions), "dpx\0cin\0\0", 9), 0);
}

} // namespace
