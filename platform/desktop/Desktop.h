// The desktop front end: an SDL2 window that shows Voran's frames, reads the
// keyboard and game controllers, and paces the game with real time. It is
// built as a module of its own (voran-window.so) that the program loads only
// when a window opens (platform/host/WindowModule.cpp), so that a headless
// run never loads SDL and the many libraries behind it. The module exports
// one function, openWindowEntry below; its own tests link it directly and
// call open().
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

// What the module exports: its file name, the name of its entry and the
// interface the program and the module were built for. A module from another
// build of a different interface is refused instead of being called wrongly.
inline constexpr char moduleFile[] = "voran-window.so";
inline constexpr char moduleEntry[] = "voran_open_window";
inline constexpr int moduleInterface = 1;
// open() behind a C name; the caller owns the returned backend.
using ModuleEntry = Port::Backend* (*)(int interface, const Host::Options& options, Host::Session& session,
                                       std::string& error);

}  // namespace Handheld::Desktop
