#pragma once
#include "orvbase/UTF16String.h"

#include <string>
#include <string_view>

namespace ZRT {

// UTF-8 of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string MakeStdString(const orvcore::utility::UTF16String& text);

// Strict conversions: false on an unpaired surrogate or malformed UTF-8.
bool UTF16ToUTF8(std::u16string_view text, std::string& out);
bool UTF8ToUTF16(std::string_view text, orvcore::utility::UTF16String& out);

} // namespace ZRT
