// Finds, loads and calls the window module; see WindowModule.h. The module
// is never unloaded: the backend it made, and SDL's own threads, live in it
// until the program ends.
#include "WindowModule.h"

#include "Desktop.h"

#include <filesystem>
#include <system_error>

#include <dlfcn.h>

namespace Handheld::Host {

namespace fs = std::filesystem;

// Goes from finding the program's own path to choosing a module file, loading it and calling its
// entry; a step that fails fills error and returns at once, so later steps can rely on earlier
// ones.
std::unique_ptr<Port::Backend> openWindow(const Options& options, Session& session, std::string& error) {
    std::error_code ec;
    // The link names the running binary, so the search does not depend on the working directory or
    // argv[0].
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        error = "voran: cannot find the window module: where this program is cannot be read (" + ec.message() + ")";
        return nullptr;
    }
    const fs::path beside = program.parent_path() / Desktop::moduleFile;
    const fs::path installed = program.parent_path().parent_path() / "lib" / "voran" / Desktop::moduleFile;
    // The installed path wins only if it exists and the one beside does not; with neither, beside
    // is kept for the message below.
    const fs::path& module = fs::exists(beside, ec) || !fs::exists(installed, ec) ? beside : installed;
    if (!fs::exists(module, ec)) {
        error = "voran: the window module '" + beside.string() + "' is missing (run with --headless, or build voran with SDL2)";
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here, not in mid-game.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror clears it, so its one result is kept and tested for null.
        const char* why = ::dlerror();
        error = "voran: cannot load the window module: " + std::string(why ? why : module.string());
        return nullptr;
    }
    const auto entry = reinterpret_cast<Desktop::ModuleEntry>(::dlsym(handle, Desktop::moduleEntry));
    if (!entry) {
        error = "voran: '" + module.string() + "' is not voran's window module (it has no " + Desktop::moduleEntry + ")";
        return nullptr;
    }
    return std::unique_ptr<Port::Backend>(entry(Desktop::moduleInterface, options, session, error));
}

}  // namespace Handheld::Host
