// UTF-16 to UTF-8 and back: the dialog's names and file paths cross here.
#include "ZRTFoundation/StringUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvcore::utility::UTF16String;

UTF16String Units(std::u16string_view text) { return UTF16String(text.begin(), text.end()); }

// One form per UTF-8 length, at the edges of each, and a surrogate pair.
TEST(StringUtils, WellFormedTextRoundTrips) {
    const struct {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u007F", "\x7F"},
        {u"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
        {u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\uD7FF\uE000", "\xED\x9F\xBF\xEE\x80\x80"},
        {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {u"caf\u00E9 \U0001F39E", "caf\xC3\xA9 \xF0\x9F\x8E\x9E"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string utf8;
        EXPECT_TRUE(ZRT::UTF16ToUTF8(c.utf16, utf8));
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_EQ(ZRT::MakeStdString(Units(c.utf16)), c.utf8);
        UTF16String utf16;
        EXPECT_TRUE(ZRT::UTF8ToUTF16(c.utf8, utf16));
        EXPECT_EQ(utf16, Units(c.utf16));
    }
}

// A lone surrogate fails the strict conversion and becomes U+FFFD in the
// lenient one, leaving its neighbours whole.
TEST(StringUtils, UnpairedSurrogates) {
    const struct {
        std::u16string utf16;
        std::string lenient;
    } cases[] = {
        {u"a\xD800", "a\xEF\xBF\xBD"},
        {u"\xD800z", "\xEF\xBF\xBDz"},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\xDBFF\xDBFF\xDFFF", "\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},
        {u"x\xDFFF", "x\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lenient);
        std::string utf8 = "stale";
        EXPECT_FALSE(ZRT::UTF16ToUTF8(c.utf16, utf8));
        EXPECT_EQ(ZRT::MakeStdString(Units(c.utf16)), c.lenient);
    }
}

// Each way UTF-8 can be malformed: bad lead, missing or bad continuation,
// overlong forms, surrogates and code points past U+10FFFF.
TEST(StringUtils, MalformedUtf8IsRefused) {
    for (const std::string bad : {"\x80", "\xBF", "\xF8\x88\x80\x80\x80", "\xFF", "\xC3", "\xE2\x82", "\xF0\x9F\x8E",
                                  "\xC3(", "\xE2\x28\xA1", "\xC0\xAF", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF",
                                  "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "ok\xC3"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        UTF16String out;
        EXPECT_FALSE(ZRT::UTF8ToUTF16(bad, out));
    }
}

} // namespace
