// Start-up, the frame gate and the random source. Time comes from the front
// end's clock, so a headless run on a virtual clock repeats exactly.
#include "Handheld.h"
#include "HandheldPort.h"
#include "CoreInternal.h"

#include <random>

namespace Handheld::Port {

namespace {
Backend* installed = nullptr;
}

void setBackend(Backend* b) { installed = b; }
Backend* backend() { return installed; }

}  // namespace Handheld::Port

namespace {

std::minstd_rand generator;
uint32_t frameTime = 50;
uint32_t lastFrameStart = 0;
bool frameStarted = false;  // a frame has been handed to the game and not shown yet
bool anyFrame = false;      // the first frame starts at once

Handheld::Port::Backend& port() { return *Handheld::Port::backend(); }

}  // namespace

namespace Handheld::Port {

void resetCore() {
    generator = std::minstd_rand();
    frameTime = 50;
    lastFrameStart = 0;
    frameStarted = false;
    anyFrame = false;
    CoreInternal::resetDisplay();
    CoreInternal::resetButtons();
}

}  // namespace Handheld::Port

namespace Handheld::Core {

void begin() {
    Port::resetCore();
    generator = std::minstd_rand(port().seed());
}

void setFrameRate(uint8_t fps) { frameTime = fps ? 1000u / fps : 1000u; }

bool isRunning() { return port().running(); }

bool update(bool, uint8_t, uint8_t, uint8_t, uint8_t) {
    Port::Backend& p = port();
    if (frameStarted) {
        // The game has drawn its frame: show it once, then start the next
        // one from an empty buffer unless it asked to keep the picture.
        frameStarted = false;
        p.present(Display::buffer(), Display::palette());
        CoreInternal::afterFrameShown();
        return false;
    }
    const uint32_t now = p.millis();
    if (!anyFrame || now - lastFrameStart > frameTime) {
        anyFrame = true;
        lastFrameStart = now;
        frameStarted = true;
        CoreInternal::latchButtons(p.sampleButtons());
        return true;
    }
    p.waitUntil(lastFrameStart + frameTime + 1);
    return false;
}

}  // namespace Handheld::Core

int random(int max) { return random(0, max); }

int random(int min, int max) {
    // An empty range has nothing to draw from; answer min without touching
    // the generator rather than divide by zero.
    if (max <= min) return min;
    const auto r = static_cast<uint32_t>(generator());
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
    return static_cast<int>(static_cast<uint32_t>(min) + r % span);
}

namespace Handheld::Trace {

namespace {
Field* head = nullptr;
Field* tail = nullptr;
}  // namespace

Field::Field(const char* n, WriteFn w) : name(n), write(w) {
    if (tail) {
        tail->next = this;
    } else {
        head = this;
    }
    tail = this;
}

const Field* first() { return head; }

namespace {
ScreenFn screenLabel = nullptr;
}  // namespace

ScreenLabel::ScreenLabel(ScreenFn current) { screenLabel = current; }

const char* screen() { return screenLabel ? screenLabel() : nullptr; }

}  // namespace Handheld::Trace
