/*
 * Converts between UTF-16 and UTF-8 one code point at a time. Both UTF-16 readers share Convert
 * and differ only in whether an unpaired surrogate is replaced or ends the conversion. The UTF-8
 * reader is strict. After a failure, out still holds whatever was converted before the fault.
 */
#include "ZRTFoundation/StringUtils.h"

namespace ZRT {
namespace {

// The lead byte's high bits give the sequence length and each further byte carries six bits.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes UTF-16 code points; invalid ones become U+FFFD when lenient,
// otherwise the conversion fails.
bool Convert(std::u16string_view text, std::string& out, bool lenient) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Each surrogate carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = U+1F600. The extra ++i skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else if (lenient) {
                c = 0xFFFD;
            } else {
                return false;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            if (!lenient) return false;
            c = 0xFFFD;
        }
        AppendUTF8(out, c);
    }
    return true;
}

} // namespace

std::string MakeStdString(const orvcore::utility::UTF16String& text) {
    std::string out;
    Convert(std::u16string_view(text.data(), text.size()), out, true);
    return out;
}

bool UTF16ToUTF8(std::u16string_view text, std::string& out) { return Convert(text, out, false); }

bool UTF8ToUTF16(std::string_view text, orvcore::utility::UTF16String& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        char32_t cp;
        std::size_t n;
        // The lead byte gives the length n and the first bits of cp; E2 means n = 3 and cp = 2.
        // Continuation bytes and F8 and above can't start a sequence.
        if (b0 < 0x80) { cp = b0; n = 1; }
        else if ((b0 & 0xE0) == 0xC0) { cp = b0 & 0x1F; n = 2; }
        else if ((b0 & 0xF0) == 0xE0) { cp = b0 & 0x0F; n = 3; }
        else if ((b0 & 0xF8) == 0xF0) { cp = b0 & 0x07; n = 4; }
        else return false;
        if (i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Smallest code point allowed for each length, indexed by n. It rejects overlong forms: C0
        // 80 decodes to 0 with n = 2, below 0x80.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            // The reverse of the pairing above: U+1F600 leaves 0xF600, which splits into D83D and
            // DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return true;
}

} // namespace ZRT
