#pragma once
#include <csignal>

// SIGINT while a dialog is shown ends it as Ctrl-C does, so the
// presenter tears down what it showed before the host goes on. A process
// that ignores SIGINT keeps ignoring it. No SA_RESTART: a blocking wait ends
// at once. Made before a curses screen, which then leaves SIGINT alone. One
// dialog is shown at a time, so one flag serves every presenter.
namespace hostlib::dialog::detail {

class InterruptCatcher {
public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;
    static bool Caught();

private:
    struct sigaction old_ {};
    bool installed_ = false;
};

} // namespace hostlib::dialog::detail
