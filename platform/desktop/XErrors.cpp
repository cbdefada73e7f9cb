// Xlib's error handlers for the window (see XErrors.h).
#include "XErrors.h"

#include "SdlBackend.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace Handheld::Desktop {

namespace {

// The window whose X display the handlers watch.
SdlBackend* watched = nullptr;
XErrorHandler oldErrorHandler = nullptr;
XIOErrorHandler oldIOErrorHandler = nullptr;

int onXError(Display*, XErrorEvent*) {
    if (watched) watched->loseWindow();
    return 0;
}

// Xlib ends the process once this returns.
int onXIOError(Display*) {
    if (watched) watched->loseDisplay();
    std::_Exit(1);
}

}  // namespace

void watchDisplay(SdlBackend& backend) {
    watched = &backend;
    oldErrorHandler = XSetErrorHandler(onXError);
    oldIOErrorHandler = XSetIOErrorHandler(onXIOError);
}

void unwatchDisplay() {
    XSetErrorHandler(oldErrorHandler);
    XSetIOErrorHandler(oldIOErrorHandler);
    watched = nullptr;
}

void forgetBackend() { watched = nullptr; }

}  // namespace Handheld::Desktop
