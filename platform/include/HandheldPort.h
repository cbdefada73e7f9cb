// What a front end provides to the platform core: a clock, the buttons, a
// place to show finished frames, and a way to wait. The window, the headless
// runner and the firmware each implement one Backend; the core never knows
// which one it is talking to. Games do not include this header.
#pragma once

#include <cstdint>

namespace Handheld::Port {

class Backend {
public:
    virtual ~Backend() = default;
    // Seed for the random source, read once by Core::begin.
    virtual uint32_t seed() = 0;
    // Milliseconds since the front end started (real or virtual).
    virtual uint32_t millis() = 0;
    // Called once at the start of every frame: bit n set while button n is down.
    virtual uint8_t sampleButtons() = 0;
    // A finished frame: bufferSize bytes of 4-bit pixels and the 16 RGB565
    // colours that were loaded last. Called once per frame.
    virtual void present(const uint8_t* frame, const uint16_t* palette565) = 0;
    // Nothing is due before `ms`: sleep, or move a virtual clock forward.
    virtual void waitUntil(uint32_t ms) = 0;
    virtual bool running() = 0;
};

// The front end installs its backend before it calls the game's main.
void setBackend(Backend* backend);
Backend* backend();

// Puts the core back to its power-on state (frame gate, buttons, display
// state), for tools and tests that run the platform more than once.
void resetCore();

}  // namespace Handheld::Port
