// The headless front end: runs the game with no window and no real time, for
// tests, replays and frame dumps. Its clock is virtual, so a run of a
// thousand frames takes as long as the game needs to compute them, and two
// runs with the same seed and script give the same frames.
#pragma once

#include "HandheldPort.h"
#include "Session.h"

#include <memory>

namespace Handheld::Headless {

// Virtual clock (starts at 0, waitUntil jumps to the requested time, never
// sleeps), buttons from the script (none without one), present() forwards to
// Session::frameShown and stops the run (running() false) after --frames N
// frames or on an I/O error, which it reports on standard error.
std::unique_ptr<Handheld::Port::Backend> makeBackend(Host::Session& session);

}  // namespace Handheld::Headless
