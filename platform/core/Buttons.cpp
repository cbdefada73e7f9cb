// Button state: one bitmask per frame, sampled by the frame gate. "Pressed"
// is worked out here and only here, from this frame's sample and the last.
#include "Handheld.h"
#include "CoreInternal.h"

namespace Handheld::Buttons {

namespace {
uint8_t current = 0;
uint8_t previous = 0;

inline bool bit(uint8_t mask, uint8_t button) { return button < count && ((mask >> button) & 1); }

// The latch goes into snapshots: "pressed" in the frame after a restore
// depends on the frame before it. It holds the seven buttons' bits.
const State::Field stateCurrent("Buttons.current", current, uint8_t{0}, uint8_t{0x7F});
const State::Field statePrevious("Buttons.previous", previous, uint8_t{0}, uint8_t{0x7F});
}  // namespace

bool pressed(uint8_t button) { return bit(current, button) && !bit(previous, button); }
bool released(uint8_t button) { return !bit(current, button) && bit(previous, button); }
bool held(uint8_t button) { return bit(current, button); }
bool leftBtn() { return held(BTN_LEFT); }
bool upBtn() { return held(BTN_UP); }
bool rightBtn() { return held(BTN_RIGHT); }
bool downBtn() { return held(BTN_DOWN); }
bool aBtn() { return held(BTN_A); }
bool bBtn() { return held(BTN_B); }
bool cBtn() { return held(BTN_C); }
uint8_t state() { return current; }

}  // namespace Handheld::Buttons

namespace Handheld::CoreInternal {

void resetButtons() {
    Handheld::Buttons::current = 0;
    Handheld::Buttons::previous = 0;
}

void latchButtons(uint8_t sampled) {
    Handheld::Buttons::previous = Handheld::Buttons::current;
    Handheld::Buttons::current = sampled & 0x7F;
}

}  // namespace Handheld::CoreInternal
