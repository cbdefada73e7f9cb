// The key and controller mapping (see Controls.h for the table).
#include "Controls.h"

#include <cstdlib>

#include "Handheld.h"

namespace Handheld::Desktop {

using namespace Handheld::Buttons;

// The result is a bit index, not a mask: callers shift 1u by it, so they must rule out -1 first.
// Key-down and key-up both look keys up here, so a release clears the bit its press set.
int buttonForKey(SDL_Scancode key) {
    switch (key) {
    case SDL_SCANCODE_LEFT: return BTN_LEFT;
    case SDL_SCANCODE_UP: return BTN_UP;
    case SDL_SCANCODE_RIGHT: return BTN_RIGHT;
    case SDL_SCANCODE_DOWN: return BTN_DOWN;
    // Enter and Space are what players press first on a title.
    case SDL_SCANCODE_Z:
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_SPACE: return BTN_A;
    case SDL_SCANCODE_X: return BTN_B;
    case SDL_SCANCODE_C: return BTN_C;
    default: return -1;
    }
}

int buttonForControllerButton(SDL_GameControllerButton button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return BTN_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return BTN_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return BTN_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return BTN_DOWN;
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_X: return BTN_A;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_Y: return BTN_B;
    case SDL_CONTROLLER_BUTTON_START: return BTN_C;
    default: return -1;
    }
}

uint8_t stickButtons(int x, int y) {
    // An axis reaches -32768, whose magnitude fits an int though not 16 bits.
    const int ax = std::abs(x), ay = std::abs(y);
    // One axis at 12000 or more is enough to go on: (13000, 5000) gives BTN_RIGHT.
    if (ax < stickDeadZone && ay < stickDeadZone) return 0;
    // SDL's y axis grows downwards.
    if (ax > ay) return uint8_t(1u << (x < 0 ? BTN_LEFT : BTN_RIGHT));
    // An exact diagonal lands here too, so (20000, 20000) is BTN_DOWN.
    return uint8_t(1u << (y < 0 ? BTN_UP : BTN_DOWN));
}

bool togglesFullscreen(const SDL_Keysym& key) {
    if (key.scancode == SDL_SCANCODE_F11) return true;
    const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
    // KMOD_ALT holds the bits of both Alt keys, so either one will do. Plain Enter must give
    // false, as it is button A.
    return enter && (key.mod & KMOD_ALT) != 0;
}

bool quits(const SDL_Keysym& key) {
    if (key.scancode == SDL_SCANCODE_ESCAPE) return true;
    // Without Ctrl, Q falls through to the button lookup.
    return key.sym == SDLK_q && (key.mod & KMOD_CTRL) != 0;
}

}  // namespace Handheld::Desktop
