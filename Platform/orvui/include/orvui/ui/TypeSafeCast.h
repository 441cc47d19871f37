#pragma once
#include <boost/intrusive_ptr.hpp>

namespace orvui::ui {

// Raises the host's invalid-type-conversion error (level 1, 105, 21).
[[noreturn]] void RaiseInvalidTypeConversion();

// Converts a node or message to the class the caller expects. A null input
// stays null; an object of another class raises the host's error.
template <class T, class U>
T* TypeSafeCast(U* from) {
    if (!from) return nullptr;
    T* to = dynamic_cast<T*>(from);
    if (!to) RaiseInvalidTypeConversion();
    return to;
}

template <class T, class U>
boost::intrusive_ptr<T> TypeSafeCast(const boost::intrusive_ptr<U>& from) {
    return boost::intrusive_ptr<T>(TypeSafeCast<T>(from.get()));
}

} // namespace orvui::ui
