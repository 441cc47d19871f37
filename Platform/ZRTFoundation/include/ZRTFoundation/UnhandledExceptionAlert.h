#pragma once
#include <atomic>
#include <functional>
#include <string>

namespace ZRT {

// Shows the host's alert for an exception that reached a plug-in's outer
// handler; true asks the caller to rethrow. Each call site owns one flag,
// false at load; a set flag means the site stays silent, and the alert
// handler may set it. The flag is atomic because many threads report at once.
bool ThrowAfterUnhandledExceptionAlert(std::atomic<bool>& suppress, const std::string& text);

// Host-side setting: who shows the alert. Default: standard error, answering
// false. An empty function restores the default.
using UnhandledExceptionAlertHandler = std::function<bool(std::atomic<bool>& suppress, const std::string& text)>;
void SetUnhandledExceptionAlertHandler(UnhandledExceptionAlertHandler handler);

} // namespace ZRT
