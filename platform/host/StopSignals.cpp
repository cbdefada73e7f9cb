// The stop signals' handler and the flag it sets; see StopSignals.h.
#include "StopSignals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace Handheld::Host {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void noteSignal(int signal) {
    if (!caught) caught = signal;
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait or a write that the signal interrupts returns, so
    // the run notices at once.
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) sigaction(signal, &action, nullptr);
    // A file grown past the size limit (ulimit -f) is a write that fails,
    // like a full disk's, and not the end of the run.
    std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() { return caught; }

const char* signalName(int signal) {
    const char* name = sigabbrev_np(signal);
    if (!name) return "a signal";
    static char full[16];
    std::strcpy(full, "SIG");
    std::strncat(full, name, sizeof full - 4);
    return full;
}

}  // namespace Handheld::Host
