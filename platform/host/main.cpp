// The entry point of voran on a computer. It reads the command line, opens the
// session's files, picks the headless runner or the window, installs it as the
// core's backend and hands over to the game's main, whose result it returns.
//
// Exit status: the game's own result after a normal end (0), 1 when the run
// could not go on (no display, a write failed), 2 for bad input of any kind,
// reported before the game starts.
#include "Handheld.h"
#include "HandheldPort.h"

#include "HeadlessBackend.h"
#include "Options.h"
#include "Session.h"
#include "StopSignals.h"
#include "VoranVersion.h"

#if VORAN_WITH_SDL
#include "WindowModule.h"
#endif

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

#if VORAN_WITH_SDL
constexpr bool hasWindow = true;
#else
constexpr bool hasWindow = false;
#endif

void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

uint32_t timeSeed() {
    // Mixes the wall clock's seconds with its sub-second part so that two
    // windows opened in the same second still differ.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    return static_cast<uint32_t>(ns ^ (ns >> 32));
}

int run(int argc, char** argv) {
    using namespace Handheld;
    Host::Options options;
    std::string error;
    if (!Host::parseOptions(argc, argv, options, error)) {
        say(error);
        return 2;
    }
    if (options.help || options.version) {
        std::fputs(options.help ? Host::usage(hasWindow).c_str() : "voran " VORAN_VERSION "\n", stdout);
        if (std::fflush(stdout) != 0) {
            say(options.help ? "voran: cannot write the help text to standard output"
                             : "voran: cannot write the version to standard output");
            return 1;
        }
        return 0;
    }
#if !VORAN_WITH_SDL
    if (!options.headless) {
        say("voran: this build has no window; run it with --headless --frames N");
        return 2;
    }
#endif

    Host::catchStopSignals();
    Host::Session session;
    if (!session.open(options, options.headless ? 1u : timeSeed(), error)) {
        // A signal that interrupted the opening (of a FIFO that no one
        // writes, say) ends the run as it would have later.
        if (const int signal = Host::stopSignal()) {
            say("voran: stopped by " + std::string(Host::signalName(signal)) + " before the first frame");
            return 128 + signal;
        }
        say(error);
        return 2;
    }

    std::unique_ptr<Port::Backend> backend;
    if (options.headless) {
        backend = Headless::makeBackend(session);
    } else {
#if VORAN_WITH_SDL
        backend = Host::openWindow(options, session, error);
        if (!backend) {
            say(error);
            return 1;
        }
#endif
    }

    Port::setBackend(backend.get());
    const int result = handheld_game_main();

    // A failed write was reported by the backend when it stopped the run;
    // finish() then completes the other outputs. The backend stays in place
    // for it: a snapshot reads the front end's clock.
    const bool failedBefore = session.failed();
    const bool finished = session.finish(error);
    Port::setBackend(nullptr);
    if (!finished && !failedBefore) say(error);
    if (const int signal = Host::stopSignal()) {
        // The failed write of a pipe that closed (SIGPIPE) has said why already.
        if (finished)
            say("voran: stopped by " + std::string(Host::signalName(signal)) + " after " +
                std::to_string(session.framesShown()) + " frames; the outputs hold every one of them");
        return 128 + signal;
    }
    return finished ? result : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        say(std::string("voran: ") + e.what());
        return 1;
    }
}
