// The pause menu: back to play, to the title, a level to choose, or a fresh
// shuffle, on a black screen with the selected row behind a red bar.
#include "Globals.h"
#include "Handheld.h"

void StateMenu() {
    namespace D = Handheld::Display;
    namespace B = Handheld::Buttons;
    D::loadRGBPalette(palettePico);

    // 8-bit arithmetic: UP on row 0 wraps to 255, which the clamp turns into
    // the last row.
    if (B::pressed(B::BTN_UP)) menuItem = static_cast<uint8_t>(menuItem - 1);
    if (B::pressed(B::BTN_DOWN)) menuItem = static_cast<uint8_t>(menuItem + 1);
    if (menuItem > 3) {
        menuItem = 3;
    } else if (menuItem == 2) {
        if (B::pressed(B::BTN_LEFT)) LevelActive = static_cast<int8_t>(LevelActive - 1);
        if (B::pressed(B::BTN_RIGHT)) LevelActive = static_cast<int8_t>(LevelActive + 1);
    }
    // Also brings back the 8 that the final screen leaves behind.
    if (LevelActive > 7) {
        LevelActive = 7;
    } else if (LevelActive < 0) {
        LevelActive = 0;
    }

    D::color = 8;
    D::fillRect(10, static_cast<int16_t>(20 * menuItem + 8), 150, 10);
    for (int i = 0; i < 4; ++i) {
        D::color = 12;
        D::print(10, static_cast<uint8_t>(10 + 20 * i), Menus[i]);
        if (i == 2) D::print(120, 50, LevelActive + 1, 10);
    }
    D::print(0, 100, Info);

    if (B::pressed(B::BTN_A)) {
        switch (menuItem) {
        case 0:
            ssm = 2;
            break;
        case 1:
            ssm = 0;
            break;
        default:  // "Select level" and "Shuffle" both set up LevelActive afresh
            ssm = 1;
            break;
        }
    }
}
