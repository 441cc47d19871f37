/*
 * Widens bytes one by one; going through unsigned char keeps 0xE9 as 0x00E9, not 0xFFE9.
 */
#include "orvbase/UTF16String.h"

namespace orvcore::utility {

UTF16String AsciiToUTF16(const char* text, std::size_t length) {
    UTF16String out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    return out;
}

} // namespace orvcore::utility
