// Xlib's error handlers for the window on X11: Xlib's own print an error it
// is not told how to handle and end the process, losing the session. While a
// backend is watched, a failed request (its window destroyed under the game)
// ends the session cleanly in one line, and a lost connection to the display
// (the server ended, the client killed) puts the session's outputs in place
// before Xlib ends the process.
#pragma once

namespace Handheld::Desktop {

class SdlBackend;

// Installs the handlers for `backend`; only one window is open at a time.
void watchDisplay(SdlBackend& backend);
// Puts Xlib's earlier handlers back.
void unwatchDisplay();
// Stops calling the backend, leaving the handlers in place (its window is
// gone, and the process is about to end).
void forgetBackend();

}  // namespace Handheld::Desktop
