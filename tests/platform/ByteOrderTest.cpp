/*
 * Checks 16-bit and 32-bit loads and stores in big, little and native byte order against byte
 * patterns written out by hand. The loads are compared with constants taken from one byte array,
 * while the stores run through a table whose results are compared byte for byte. What native order
 * should give is picked by one constant that both tests share.
 */
#include "orvendian/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace orvendian;

namespace {

// Checked at compile time, so both functions must stay usable in constant expressions.
static_assert(Reverse16(0x1234) == 0x3412);
static_assert(Reverse32(0x12345678) == 0x78563412);

constexpr bool kLittleMachine = ByteOrder::native == ByteOrder::little;

// Values sit at an odd offset, between guard bytes that must stay as they are.
TEST(ByteOrder, LoadsAtAnyAddress) {
    const unsigned char bytes[] = {0xEE, 0x12, 0x34, 0x56, 0x78, 0xEE};
    const unsigned char* const p = bytes + 1;
    EXPECT_EQ(LoadBig16(p), 0x1234);
    EXPECT_EQ(LoadLittle16(p), 0x3412);
    EXPECT_EQ(LoadBig32(p), 0x12345678u);
    EXPECT_EQ(LoadLittle32(p), 0x78563412u);
    // On a little-endian machine the first byte, 0x12, is the low one, which gives 0x3412.
    EXPECT_EQ(LoadNative16(p), kLittleMachine ? 0x3412 : 0x1234);
    EXPECT_EQ(LoadNative32(p), kLittleMachine ? 0x78563412u : 0x12345678u);
    EXPECT_EQ(Load16(p, ByteOrder::big), 0x1234);
    EXPECT_EQ(Load16(p, ByteOrder::little), 0x3412);
    EXPECT_EQ(Load32(p, ByteOrder::big), 0x12345678u);
    EXPECT_EQ(Load32(p, ByteOrder::little), 0x78563412u);
    EXPECT_EQ(Load32(p, ByteOrder::native), LoadNative32(p));
}

TEST(ByteOrder, StoresAtAnyAddress) {
    const std::vector<unsigned char> big16 = {0x12, 0x34}, little16 = {0x34, 0x12};
    const std::vector<unsigned char> big32 = {0x12, 0x34, 0x56, 0x78}, little32 = {0x78, 0x56, 0x34, 0x12};
    struct Case {
        std::string name;
        // Binds the value and the byte order, so the loop below needs to pass only an address.
        std::function<void(void*)> store;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"StoreBig16", [](void* p) { StoreBig16(p, 0x1234); }, big16},
        {"StoreLittle16", [](void* p) { StoreLittle16(p, 0x1234); }, little16},
        {"StoreNative16", [](void* p) { StoreNative16(p, 0x1234); }, kLittleMachine ? little16 : big16},
        {"Store16 big", [](void* p) { Store16(p, 0x1234, ByteOrder::big); }, big16},
        {"Store16 little", [](void* p) { Store16(p, 0x1234, ByteOrder::little); }, little16},
        {"StoreBig32", [](void* p) { StoreBig32(p, 0x12345678); }, big32},
        {"StoreLittle32", [](void* p) { StoreLittle32(p, 0x12345678); }, little32},
        {"StoreNative32", [](void* p) { StoreNative32(p, 0x12345678); }, kLittleMachine ? little32 : big32},
        {"Store32 big", [](void* p) { Store32(p, 0x12345678, ByteOrder::big); }, big32},
        {"Store32 little", [](void* p) { Store32(p, 0x12345678, ByteOrder::little); }, little32},
    };
    for (const Case& c : cases) {
        // One guard byte on each side: a 2-byte store gets 4 bytes and writes at index 1, so a
        // store that is too wide or misplaced changes a guard.
        std::vector<unsigned char> buffer(c.bytes.size() + 2, 0xEE);
        c.store(buffer.data() + 1);
        std::vector<unsigned char> expected = c.bytes;
        expected.insert(expected.begin(), 0xEE);
        expected.push_back(0xEE);
        EXPECT_EQ(buffer, expected) << c.name;
    }
}

} // namespace
