// The window module's one exported function: Desktop::open() behind a C name
// that the program finds with dlsym() (see Desktop.h). Everything else the
// module needs from the program (the session, the core) it takes from the
// program itself, which exports its symbols for it.
#include "Desktop.h"

// Declared here only: the program finds it by name (Desktop::moduleEntry).
extern "C" __attribute__((visibility("default"))) Handheld::Port::Backend* voran_open_window(
    int interface, const Handheld::Host::Options& options, Handheld::Host::Session& session, std::string& error);

extern "C" __attribute__((visibility("default"))) Handheld::Port::Backend* voran_open_window(
    int interface, const Handheld::Host::Options& options, Handheld::Host::Session& session, std::string& error) {
    static_assert(std::is_same_v<decltype(&voran_open_window), Handheld::Desktop::ModuleEntry>);
    if (interface != Handheld::Desktop::moduleInterface) {
        error = "voran: the window module " + std::string(Handheld::Desktop::moduleFile) +
                " belongs to another build of voran; rebuild or reinstall it";
        return nullptr;
    }
    return Handheld::Desktop::open(options, session, error).release();
}
