// The window on a real X display (ctest runs this under xvfb-run): waiting
// between frames must sleep in the window system's event wait, not spin.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "Options.h"
#include "SdlBackend.h"
#include "Session.h"
#include "WindowTest.h"

using namespace Handheld;
using namespace Handheld::Desktop;
using namespace WindowTest;

// Waiting must sleep in the real window system's event wait, not spin.
TEST(RealWindow, WaitingBetweenFramesSleeps) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "no X display: this test runs under xvfb-run (ctest starts it so)";
    EnvVar driver("SDL_VIDEODRIVER", nullptr);
    Host::Options options;
    options.scale = 1;
    Host::Session session;
    std::string error;
    ASSERT_TRUE(session.open(options, 1, error)) << error;
    auto backend = SdlBackend::create(options, session, error);
    ASSERT_TRUE(backend) << error;
    Frame frame(2);
    backend->sampleButtons();
    backend->present(frame.bytes.data(), testPalette().data());

    const uint32_t start = backend->millis();
    const std::clock_t cpuBefore = std::clock();
    for (int i = 1; i <= 10; ++i) {  // ten frames' worth of waiting
        backend->waitUntil(start + uint32_t(50 * i));
        backend->sampleButtons();
    }
    const double cpuMs = double(std::clock() - cpuBefore) * 1000.0 / CLOCKS_PER_SEC;
    EXPECT_GE(backend->millis() - start, 500u);
    EXPECT_LT(cpuMs, 50.0) << "waiting 500 ms cost " << cpuMs << " ms of CPU";
}
