/*
 * Puts a SIGINT handler in place for the object's lifetime; the handler only sets a flag, which
 * callers poll through Caught.
 */
#include "hostlib/dialog/InterruptCatcher.h"

namespace hostlib::dialog::detail {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnDialogInterrupt(int) { g_interrupted = 1; }
} // namespace

InterruptCatcher::InterruptCatcher() {
    g_interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = OnDialogInterrupt;
    sigemptyset(&sa.sa_mask);
    // The old action is read first without changing it, so an ignored SIGINT is never replaced,
    // even briefly.
    sigaction(SIGINT, nullptr, &old_);
    installed_ = old_.sa_handler != SIG_IGN && sigaction(SIGINT, &sa, nullptr) == 0;
}

InterruptCatcher::~InterruptCatcher() {
    if (installed_) sigaction(SIGINT, &old_, nullptr);
}

bool InterruptCatcher::Caught() { return g_interrupted != 0; }

} // namespace hostlib::dialog::detail
