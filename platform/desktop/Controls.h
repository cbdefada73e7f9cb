// Which keys and controller inputs are which of the console's seven buttons.
// Keys are read by scancode (their place on the keyboard), so Z, X and C sit
// under the left hand whatever the layout prints on them.
//
//   arrows          LEFT UP RIGHT DOWN     D-pad / left stick   directions
//   Z, Enter, Space A                      controller A or X    A
//   X               B                      controller B or Y    B
//   C               C                      Start                C
//   F11, Alt+Enter  fullscreen on/off      F12                  screenshot
//   Escape, Ctrl+Q  quit
#pragma once

#include <SDL.h>

#include <cstdint>

namespace Handheld::Desktop {

// The console button (0..6) for a key or a controller button, or -1.
int buttonForKey(SDL_Scancode key);
int buttonForControllerButton(SDL_GameControllerButton button);

// Stick deflection below this, on both axes, counts as centred: worn sticks
// rest well off zero.
inline constexpr int stickDeadZone = 12000;

// The direction a left stick points, as a button mask. Only the axis that is
// pushed further counts, so a stick held roughly up does not also slide a
// tile sideways.
uint8_t stickButtons(int x, int y);

// F11, or Enter with Alt held.
bool togglesFullscreen(const SDL_Keysym& key);

// Escape, or Q with Ctrl held. Q goes by the letter the layout prints on the
// key, as shortcuts do, not by its place.
bool quits(const SDL_Keysym& key);

}  // namespace Handheld::Desktop
