#pragma once
#include "orvbase/SmallBlockAllocator.h"

#include <cstddef>
#include <string>

// The names stay in orvcore::utility, where the host library has always
// exported them.
namespace orvcore::utility {

// The host's string type: UTF-16 code units.
using UTF16String =
    std::basic_string<char16_t, std::char_traits<char16_t>, SmallBlockStdAllocator<char16_t>>;

// The first length bytes of an ASCII text as UTF-16.
UTF16String AsciiToUTF16(const char* text, std::size_t length);

} // namespace orvcore::utility
