// Opens the window through its module (see platform/desktop/Desktop.h): the
// module and SDL are loaded only here, when a window is asked for, so that a
// headless run starts without them.
#pragma once

#include "HandheldPort.h"
#include "Options.h"
#include "Session.h"

#include <memory>
#include <string>

namespace Handheld::Host {

// Looks for voran-window.so next to the program (the build tree puts it
// there), then in ../lib/voran/ beside the program's directory (where it is
// installed). Returns nullptr and a one-line error when the module is
// missing, cannot be loaded or cannot open the window.
std::unique_ptr<Port::Backend> openWindow(const Options& options, Session& session, std::string& error);

}  // namespace Handheld::Host
