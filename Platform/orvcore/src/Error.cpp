/*
 * Builds the text of a host error and throws it. The key is looked up in the Localizer or taken as
 * it stands, then the markers are filled in. ThrowError has no normal return.
 */
#include "orvcore/config/Error.h"

#include "ZRTFoundation/StringUtils.h"
#include "orvcore/config/Localizer.h"

namespace orvcore::config {

HostError::HostError(int32_t level, std::string key, int32_t facility, int32_t code, std::string message)
    : ZRT::Exception(std::move(message)), level_(level), key_(std::move(key)), facility_(facility), code_(code) {}

void ThrowError(int32_t level, const char* key, int32_t facility, int32_t code, bool localize,
                const ReplacementValue& v1, const ReplacementValue& v2, const ReplacementValue& v3,
                const ReplacementValue& v4) {
    std::string keyText = key ? key : "";
    std::string message = localize ? ZRT::MakeStdString(Localizer::Get().Lookup(keyText.c_str())) : keyText;
    // Replacement values fill ^1 .. ^4 in the message, as the host's texts use them.
    const ReplacementValue* values[] = {&v1, &v2, &v3, &v4};
    // A second string is filled in one pass, so a ^2 inside a replacement value stays as text.
    std::string filled;
    filled.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        // With v1 "disk", "^1 full^" becomes "disk full^"; a caret at the end or before another
        // character is copied.
        if (message[i] == '^' && i + 1 < message.size() && message[i + 1] >= '1' && message[i + 1] <= '4') {
            filled += values[message[i + 1] - '1']->text;
            ++i;
        } else {
            filled += message[i];
        }
    }
    message = std::move(filled);
    throw HostError(level, std::move(keyText), facility, code, std::move(message));
}

} // namespace orvcore::config
