// The console's backend behind the platform core: a clock, the buttons and a
// place for finished frames, with the frame boundaries marked for the
// measuring plugin. It only talks to the two small interfaces below, so a
// board with a real display and real buttons adds its own implementations
// beside the semihosted ones (HostIo.h) and keeps this unit as it is.
#pragma once

#include "HandheldPort.h"
#include "VirtualClock.h"

#include <cstdint>

namespace Firmware {

class ButtonSource {
public:
    // Buttons down in frame k (k = 0, 1, 2, ... in order), bit n = button n.
    virtual uint8_t buttonsAt(uint64_t frame) = 0;

protected:
    ~ButtonSource() = default;
};

class FrameSink {
public:
    // One finished frame: Handheld::Display::bufferSize bytes and 16 RGB565
    // colours. False stops the run (the output failed).
    virtual bool show(const uint8_t* frame, const uint16_t* palette565) = 0;
    // Called after every frame has ended, with the game's name of the screen
    // it ran in (Handheld::Trace::screen(), nullptr when the game names none).
    virtual bool frameEnded(uint64_t frame, const char* screen) = 0;

protected:
    ~FrameSink() = default;
};

// A virtual clock like the headless runner's: it moves only when the core
// waits, so a run repeats exactly and frame k sees the buttons of frame k.
// The run stops after `frames` shown frames, or when the sink fails.
class VirtualClockBackend final : public Handheld::Port::Backend {
public:
    VirtualClockBackend(uint32_t seed, uint64_t frames, ButtonSource& buttons, FrameSink& sink)
        : seed_(seed), frames_(frames), buttons_(buttons), sink_(sink) {}

    uint32_t seed() override { return seed_; }
    uint32_t millis() override { return clock_.millis(); }
    uint8_t sampleButtons() override;
    void present(const uint8_t* frame, const uint16_t* palette565) override;
    void waitUntil(uint32_t ms) override { clock_.waitUntil(ms); }
    bool running() override { return !failed_ && shown_ < frames_; }

    // Closes the last frame's measurement; called once the game has returned.
    void finish();
    bool failed() const { return failed_; }
    uint64_t framesShown() const { return shown_; }

private:
    void endFrame();

    uint32_t seed_;
    uint64_t frames_;
    ButtonSource& buttons_;
    FrameSink& sink_;
    Handheld::VirtualClock clock_;
    uint64_t samples_ = 0, shown_ = 0;
    bool frameOpen_ = false, failed_ = false;
    const char* screen_ = nullptr;  // the screen the open frame started in
};

}  // namespace Firmware

// The two marker functions the QEMU frame plugin watches: the instructions
// executed between a call of the first and the next call of the second are
// one frame's work. They do nothing; their addresses are what matters.
extern "C" void voran_frame_begin(void);
extern "C" void voran_frame_end(void);
