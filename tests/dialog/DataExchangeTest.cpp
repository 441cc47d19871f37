/*
 * Checks the reference-counted object that holds a settings record and a cancelled flag. The
 * counts all build on the single reference that creation hands over, so each reference taken in a
 * test is given back before the next step. Identifiers and records are compared as raw memory,
 * which makes their layout part of what is tested.
 */
#include "prefs/ImporterDPXPrefsDialogDataExchange.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Fields wider than a byte appear in the machine's own byte order, and the expected tables depend
// on that. The identifier must not be larger than 16 bytes, or the copy would overrun the array.
std::array<uint8_t, 16> MemoryForm(const ZRT::ZRTIID& id) {
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &id, sizeof id);
    return bytes;
}

TEST(DataExchange, IdentifiersByteForByte) {
    EXPECT_EQ(MemoryForm(IID_ImporterDPXPrefsDialogDataExchange),
              (std::array<uint8_t, 16>{0x12, 0xdf, 0x84, 0x2e, 0x43, 0xe1, 0xab, 0x45, 0x96, 0x18, 0xeb, 0x7e, 0x3c,
                                       0x30, 0x7b, 0x38}));
    EXPECT_EQ(MemoryForm(ZRT::IID_ZRTUnknown),
              (std::array<uint8_t, 16>{0xf7, 0xb3, 0x9c, 0x4f, 0xdf, 0xc5, 0x33, 0x4f, 0xb5, 0xa5, 0x78, 0x4c, 0xdf,
                                       0x9c, 0x3f, 0xb9}));
    EXPECT_FALSE(IID_ImporterDPXPrefsDialogDataExchange == ZRT::IID_ZRTUnknown);
    // A difference in the second half alone is a different identifier.
    ZRT::ZRTIID near = IID_ImporterDPXPrefsDialogDataExchange;
    near.data4[7] ^= 1;
    EXPECT_FALSE(near == IID_ImporterDPXPrefsDialogDataExchange);
}

TEST(DataExchange, CreationHoldsOneReferenceAndQueriesCountAsTheyShould) {
    auto exchange = ImporterDPXPrefsDialogDataExchange::CreatePrefsDataExchange();
    ASSERT_TRUE(exchange);
    EXPECT_EQ(exchange->UseCount(), 1);

    void* out = nullptr;
    EXPECT_EQ(exchange->QueryInterface(ZRT::IID_ZRTUnknown, &out), 0);
    EXPECT_EQ(out, static_cast<void*>(exchange.get()));
    EXPECT_EQ(exchange->UseCount(), 2);
    // QueryInterface added a reference that the caller must release. Casting back from void* works
    // because the address handed out is the object's own, as checked above.
    static_cast<ZRT::ZRTUnknown*>(out)->Release();
    EXPECT_EQ(exchange->UseCount(), 1);

    for (const auto& id : {IID_ImporterDPXPrefsDialogDataExchange, ZRT::IID_ZRTUnknown}) {
        out = nullptr;
        // This variant adds no reference, so its result must not be released and is valid only
        // while exchange holds the object.
        EXPECT_EQ(exchange->QueryInterfaceNoAddRef(id, &out), 0);
        EXPECT_EQ(out, static_cast<void*>(exchange.get()));
        EXPECT_EQ(exchange->UseCount(), 1);
    }

    ZRT::ZRTIID other = ZRT::IID_ZRTUnknown;
    other.data1 ^= 0x10;
    // Starts non-null, so that the null below proves the failed query cleared it.
    out = exchange.get();
    EXPECT_EQ(exchange->QueryInterface(other, &out), static_cast<int32_t>(0xA00A0001u));
    EXPECT_EQ(out, nullptr);
    out = exchange.get();
    // Failure codes have the top bit set and are therefore negative as signed 32-bit numbers.
    EXPECT_LT(exchange->QueryInterfaceNoAddRef(other, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(exchange->UseCount(), 1);

    ImporterDPXPrefsDialogDataExchange::Ptr self;
    // GetSelf fills the caller's pointer and returns a reference to that same pointer, hence the
    // comparison of addresses. The filled pointer owns a reference of its own.
    EXPECT_EQ(&exchange->GetSelf(self), &self);
    EXPECT_EQ(self.get(), exchange.get());
    EXPECT_EQ(exchange->UseCount(), 2);
    self.reset();
    EXPECT_EQ(exchange->UseCount(), 1);
}

TEST(DataExchange, RecordAndCancelledFlag) {
    auto exchange = ImporterDPXPrefsDialogDataExchange::CreatePrefsDataExchange();
    ImporterDPXPrefsRec rec = MakeDefaultPrefs(16);
    rec.gamma = 2.5f;
    rec.fileFormat = 7;  // copied as it stands
    exchange->SetPrefs(rec);
    EXPECT_FALSE(exchange->IsCancelled());

    exchange->SetCancelled();
    EXPECT_TRUE(exchange->IsCancelled());
    ImporterDPXPrefsRec out{};
    // Cancelling only sets the flag; the record stays readable and unchanged.
    exchange->GetPrefs(out);
    EXPECT_EQ(std::memcmp(&out, &rec, sizeof rec), 0);

    // A later SetPrefs turns a cancelled run into an accepted one.
    exchange->SetPrefs(kDefaultPrefs);
    EXPECT_FALSE(exchange->IsCancelled());
    exchange->GetPrefs(out);
    EXPECT_EQ(std::memcmp(&out, &kDefaultPrefs, sizeof out), 0);
}

} // namespace
