/*
 * Reports an exception's text through a replaceable process-wide handler, or on standard error
 * when none is set, unless the call site's flag already silences it.
 */
#include "ZRTFoundation/UnhandledExceptionAlert.h"

#include <cstdio>
#include <mutex>

namespace ZRT {
namespace {

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

UnhandledExceptionAlertHandler& Handler() {
    static UnhandledExceptionAlertHandler handler;
    return handler;
}

} // namespace

bool ThrowAfterUnhandledExceptionAlert(std::atomic<bool>& suppress, const std::string& text) {
    if (suppress.load(std::memory_order_acquire)) return false;
    UnhandledExceptionAlertHandler handler;
    {
        // Copied so that the handler runs without the lock and may install another handler without
        // deadlock.
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    if (handler) return handler(suppress, text);
    std::fputs(text.c_str(), stderr);
    return false;
}

void SetUnhandledExceptionAlertHandler(UnhandledExceptionAlertHandler handler) {
    std::lock_guard lock(HandlerMutex());
    Handler() = std::move(handler);
}

} // namespace ZRT
