// The desktop front end: an SDL2 window that shows Voran's frames, reads the
// keyboard and game controllers, and paces the game with real time. The
// program's main() (platform/host/main.cpp) calls open() when it is not run
// headless and installs the backend it returns.
#pragma once

#include <memory>
#include <string>

#include "HandheldPort.h"

namespace Handheld::Host {
struct Options;
class Session;
}  // namespace Handheld::Host

namespace Handheld::Desktop {

// Opens the window. Returns nullptr and a one-line error if that fails; when
// there is no display at all the message says to run with --headless. The
// session must outlive the backend.
std::unique_ptr<Port::Backend> open(const Host::Options& options, Host::Session& session, std::string& error);

}  // namespace Handheld::Desktop
