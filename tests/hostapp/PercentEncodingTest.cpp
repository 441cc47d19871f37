// Names that are not UTF-8 reach JSON and the farm's manifest percent-encoded:
// every name comes back byte for byte, and an encoded name never reads as
// another.
#include "PercentEncoding.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PercentEncoding, NamesComeBackByteForByte) {
    const struct {
        std::string name, encoded;
    } cases[] = {
        {"shot.0001.dpx", "shot.0001.dpx"},
        {"", ""},
        {"100%.dpx", "100%25.dpx"},
        {"%41", "%2541"},
        {"a\nb\tc", "a%0Ab%09c"},
        {std::string("caf\xE9.dpx"), "caf%E9.dpx"},
        {std::string("\x7F\x80\xFF", 3), "%7F%80%FF"},
        {std::string("nul\0byte", 8), "nul%00byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(PercentEncoded(c.name), c.encoded);
        EXPECT_EQ(PercentDecoded(c.encoded), c.name);
    }
}

TEST(PercentEncoding, BrokenEscapesAreRefused) {
    for (const char* text : {"%", "%4", "a%G1", "%%", "tail%0"}) EXPECT_FALSE(PercentDecoded(text)) << text;
}

} // namespace
