// Ending a run by a signal without losing it: the terminal closed (SIGHUP),
// Ctrl+C (SIGINT), Ctrl+\ (SIGQUIT), a kill (SIGTERM), or a reader that went
// away (SIGPIPE, e.g. --trace /dev/stdout | head). The handler only notes the
// signal; the run then stops after the frame it is in, the outputs are
// completed up to that last whole frame, and the program ends with 128 + N.
// SIGXFSZ (a file past ulimit -f) is ignored: the write fails instead, as on
// a full disk.
#pragma once

namespace Handheld::Host {

void catchStopSignals();
// The signal that asked the run to stop, or 0.
int stopSignal();
// "SIGHUP" for SIGHUP, and so on.
const char* signalName(int signal);

}  // namespace Handheld::Host
