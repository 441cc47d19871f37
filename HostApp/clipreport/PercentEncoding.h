#pragma once
#include <optional>
#include <string>
#include <string_view>

// Names are bytes, JSON strings are UTF-8. A name percent-encoded: '%',
// control bytes and every byte of 0x80 and above as %XX, the rest as they
// are. Decoding it (Python's urllib.parse.unquote_to_bytes too) gives the
// name's bytes back exactly.
std::string PercentEncoded(std::string_view bytes);

// The bytes back; nullopt when a '%' is not followed by two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text);
