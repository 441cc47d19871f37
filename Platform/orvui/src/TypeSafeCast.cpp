/*
 * Throws the host's error for casts that meet an object of another class.
 */
#include "orvui/ui/TypeSafeCast.h"

#include "orvcore/config/Error.h"

namespace orvui::ui {

void RaiseInvalidTypeConversion() {
    orvcore::config::ThrowError(1, orvcore::config::kInvalidTypeConversionKey, 105, 21, true);
}

} // namespace orvui::ui
