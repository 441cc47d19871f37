/*
 * Declares the exception that carries a host error's level, key, facility and code, the function
 * that raises it, and two ready-made keys. ThrowError doesn't return, so code after a call to it
 * is never reached.
 */
#pragma once
#include "ZRTFoundation/Exception.h"
#include "orvbase/UTF16String.h"

#include <cstdint>
#include <string>

namespace orvcore::config {

// Default-constructed values have an empty text, so callers pass only as many as they need.
struct ReplacementValue {
    std::string text;
};

// The host's error exception: what() is the localised message of the key.
class HostError : public ZRT::Exception {
public:
    HostError(int32_t level, std::string key, int32_t facility, int32_t code, std::string message);
    int32_t Level() const { return level_; }
    const std::string& Key() const { return key_; }
    int32_t Facility() const { return facility_; }
    int32_t Code() const { return code_; }

private:
    int32_t level_;
    // Kept beside the localised message, so a handler can identify the error whatever the display
    // language.
    std::string key_;
    int32_t facility_;
    int32_t code_;
};

// Raises the host's error. Levels: 0 contract violation, 1 program error.
[[noreturn]] void ThrowError(int32_t level, const char* key, int32_t facility, int32_t code, bool localize,
                             const ReplacementValue& v1 = {}, const ReplacementValue& v2 = {},
                             const ReplacementValue& v3 = {}, const ReplacementValue& v4 = {});

// Translations are looked up by the part before "=", so changing that part loses them.
inline constexpr const char* kInvalidTypeConversionKey =
    "$$$/orvcore/utility/Error/InvalidTypeConversion=Invalid type conversion.";
inline constexpr const char* kInputContractViolationKey =
    "$$$/orvcore/utility/Error/Contract/InputContractViolation=An input contract violation has occurred!";

} // namespace orvcore::config
