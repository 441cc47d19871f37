// Names in --json documents: valid UTF-8 passes as it is, every byte that
// starts no valid sequence becomes one U+FFFD, and such a name also keeps its
// bytes percent-encoded.
#include "Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kMark = "\xEF\xBF\xBD";

std::string Marks(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kMark;
    return s;
}

// The edges of every lead byte's range of second bytes, inside and just out.
TEST(JsonText, ReplacesEachByteThatStartsNoSequence) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"shot.0001.dpx", "shot.0001.dpx"},
        {"\x7F", "\x7F"},
        {"\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF"},
        {"\xE0\xA0\x80\xEC\xBF\xBF\xED\x9F\xBF\xEE\x80\x80", "\xE0\xA0\x80\xEC\xBF\xBF\xED\x9F\xBF\xEE\x80\x80"},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"caf\xE9.dpx", "caf" + Marks(1) + ".dpx"},                  // Latin-1
        {"\x80\xBF", Marks(2)},                                     // stray continuations
        {"\xC0\xAF\xC1\xBF", Marks(4)},                             // overlong two-byte
        {"\xE0\x9F\xBF", Marks(3)},                                 // overlong three-byte
        {"\xED\xA0\x80", Marks(3)},                                 // surrogate
        {"\xF0\x8F\xBF\xBF", Marks(4)},                             // overlong four-byte
        {"\xF4\x90\x80\x80", Marks(4)},                             // past U+10FFFF
        {"\xF5\x80\x80\x80", Marks(4)},                             // no such lead
        {"\xE2\x82", Marks(2)},                                     // cut short
        {"\xE2(\xA1", Marks(1) + "(" + Marks(1)},                   // bad continuation
        {"\xF0\x9F\x8E" "a", Marks(3) + "a"},                      // last byte of four missing
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(JsonText(c.in), c.out);
    }
}

TEST(JsonText, OnlyNamesThatAreNotUtf8KeepTheirBytes) {
    Json object;
    PutName(object, "file", "caf\xC3\xA9.dpx");
    PutName(object, "shot", "caf\xE9");
    EXPECT_EQ(JsonLine(object), "{\"file\":\"caf\xC3\xA9.dpx\",\"shot\":\"caf\xEF\xBF\xBD\",\"shotBytes\":\"caf%E9\"}");
}

} // namespace
