// Start-up, the frame gate and the random source. Time comes from the front
// end's clock, so a headless run on a virtual clock repeats exactly.
#include "Handheld.h"
#include "HandheldPort.h"
#include "CoreInternal.h"

#include <cstring>
#include <random>

namespace Handheld::Port {

namespace {
Backend* installed = nullptr;
}

void setBackend(Backend* b) { installed = b; }
Backend* backend() { return installed; }

}  // namespace Handheld::Port

namespace {

// The random generator, std::minstd_rand's sequence: its state is its seed,
// then each number it gave, since a multiplicative generator's output is its
// state.
uint32_t generatorState = 1;
constexpr uint32_t shortestFrameTime = 1000 / 255, longestFrameTime = 1000;
uint32_t frameTime = 50;
// The frame time the gate goes by. The wrapping difference of two clock
// readings measures periods below 2^31 ms, and a wait that far ahead is one
// the clocks keep: the gate's time is held far below, whatever value the
// frame time was given.
uint32_t gateTime() { return frameTime < longestFrameTime ? frameTime : longestFrameTime; }
uint32_t lastFrameStart = 0;
bool frameStarted = false;  // a frame has been handed to the game and not shown yet
bool anyFrame = false;      // the first frame starts at once
bool runStarting = false;   // no update since begin
uint64_t shownCount = 0;  // frames shown since begin

Handheld::Port::Backend& port() { return *Handheld::Port::backend(); }

constexpr uint32_t generatorModulus = std::minstd_rand::modulus;  // 2^31 - 1

void seedGenerator(uint32_t seed) {
    // What the engine keeps of a seed: seed mod 2^31 - 1, with 0 made 1.
    const uint32_t kept = seed % generatorModulus;
    generatorState = kept == 0 ? 1 : kept;
}

// The engine's next number, 48271 * state mod 2^31 - 1, the same as
// std::minstd_rand's (the core's test holds them equal), folded at bit 31
// (2^31 is 1 modulo 2^31 - 1) rather than divided: the library's step
// divides twice, over two hundred cycles on the console.
uint32_t nextGeneratorState() {
    static_assert(std::minstd_rand::multiplier == 48271 && generatorModulus == 0x7FFFFFFFu);
    const uint64_t product = uint64_t{48271} * generatorState;
    uint32_t r = static_cast<uint32_t>(product & generatorModulus) + static_cast<uint32_t>(product >> 31);
    if (r >= generatorModulus) r -= generatorModulus;
    generatorState = r;
    return r;
}

using Handheld::State::Field;

// What the game can reach: the frame times that setFrameRate gives (1000 / fps
// for fps 1 to 255, and 1000 for 0); either flag; and no more frames than
// any machine shows (2^53 are 285 years at a million frames a second), so
// that a frame number plus any --frames count cannot wrap.
const Field stateFrameTime("Core.frameTime", frameTime, shortestFrameTime, longestFrameTime);
const Field stateFrameStarted("Core.frameStarted", frameStarted, false, true);
const Field stateAnyFrame("Core.anyFrame", anyFrame, false, true);
const Field stateFramesShown("Core.framesShown", shownCount, uint64_t{0}, Handheld::Port::mostFramesShown);
// The clock belongs to the front end and starts again in a new process, so
// the gate keeps the time since the last frame started, not the clock's
// value. Any time is reachable: a real clock goes on while the machine is
// suspended, and the gate starts the next frame at once after a long one.
const Field stateSinceFrameStart(
    "Core.sinceFrameStart", 4,
    [](uint8_t* out) {
        const uint32_t since = Handheld::Port::backend() ? port().millis() - lastFrameStart : 0;
        std::memcpy(out, &since, 4);
    },
    [](const uint8_t* in, bool apply) {
        if (apply) {
            uint32_t since;
            std::memcpy(&since, in, 4);
            lastFrameStart = (Handheld::Port::backend() ? port().millis() : 0) - since;
        }
        return true;
    });
// The front end's own time and buttons between frames (Backend::Pending),
// 4 bytes of microseconds and the buttons' byte.
const Field statePending(
    "Core.pending", 5,
    [](uint8_t* out) {
        const Handheld::Port::Backend::Pending p =
            Handheld::Port::backend() ? port().pending() : Handheld::Port::Backend::Pending{};
        std::memcpy(out, &p.aheadMicros, 4);
        out[4] = p.buttons;
    },
    [](const uint8_t* in, bool apply) {
        Handheld::Port::Backend::Pending p;
        std::memcpy(&p.aheadMicros, in, 4);
        p.buttons = in[4];
        if (p.aheadMicros > Handheld::Port::Backend::mostAheadMicros || p.buttons >> Handheld::Buttons::count)
            return false;
        if (apply && Handheld::Port::backend()) port().setPending(p);
        return true;
    });
const Field stateRandom(
    "Core.random", 4, [](uint8_t* out) { std::memcpy(out, &generatorState, 4); },
    [](const uint8_t* in, bool apply) {
        uint32_t state;
        std::memcpy(&state, in, 4);
        if (state == 0 || state >= generatorModulus) return false;  // states the engine never has
        if (apply) seedGenerator(state);
        return true;
    });

}  // namespace

namespace Handheld::Port {

void resetCore() {
    seedGenerator(std::minstd_rand::default_seed);
    frameTime = 50;
    lastFrameStart = 0;
    frameStarted = false;
    anyFrame = false;
    runStarting = false;
    shownCount = 0;
    CoreInternal::resetDisplay();
    CoreInternal::resetButtons();
}

uint64_t framesShown() { return shownCount; }
uint32_t framePeriod() { return gateTime() + 1; }

uint32_t untilNextFrame() {
    if (!anyFrame) return 0;
    const uint32_t since = port().millis() - lastFrameStart;
    return since >= framePeriod() ? 0 : framePeriod() - since;
}

}  // namespace Handheld::Port

namespace Handheld::Core {

void begin() {
    Port::resetCore();
    seedGenerator(port().seed());
    runStarting = true;
}

void setFrameRate(uint8_t fps) { frameTime = fps ? 1000u / fps : longestFrameTime; }

bool isRunning() { return port().running(); }

bool update(bool, uint8_t, uint8_t, uint8_t, uint8_t) {
    Port::Backend& p = port();
    if (runStarting) {
        runStarting = false;
        p.betweenFrames();
    }
    if (frameStarted) {
        // The game has drawn its frame: show it once, then start the next
        // one from an empty buffer unless it asked to keep the picture.
        frameStarted = false;
        p.present(Display::buffer(), Display::palette());
        ++shownCount;
        CoreInternal::afterFrameShown();
        p.betweenFrames();
        return false;
    }
    const uint32_t period = gateTime();
    const uint32_t now = p.millis();
    if (!anyFrame || now - lastFrameStart > period) {
        anyFrame = true;
        lastFrameStart = now;
        frameStarted = true;
        CoreInternal::latchButtons(p.sampleButtons());
        return true;
    }
    p.waitUntil(lastFrameStart + period + 1);
    return false;
}

}  // namespace Handheld::Core

int random(int max) { return random(0, max); }

int random(int min, int max) {
    // An empty range has nothing to draw from; answer min without touching
    // the generator rather than divide by zero.
    if (max <= min) return min;
    const uint32_t r = nextGeneratorState();
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
    // A span of a power of two (the shuffle's four directions) by a mask, the
    // same value: on the console a division costs over a hundred cycles.
    const uint32_t drawn = (span & (span - 1)) == 0 ? r & (span - 1) : r % span;
    return static_cast<int>(static_cast<uint32_t>(min) + drawn);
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
