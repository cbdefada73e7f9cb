// The final screen: the total score over a mosaic that grows by one square
// per frame, on the kept frame buffer.
#include "Globals.h"
#include "Handheld.h"
#include "Levels.h"

void StateGameOver() {
    namespace D = Handheld::Display;
    namespace B = Handheld::Buttons;
    D::load565Palette(Title_pal);
    D::persistence = 1;

    // Index 4 is the text colour; no square takes it.
    auto c = static_cast<uint8_t>(FrameCount & 15);
    if (c == 4) c = 1;
    D::color = c;
    const int column = random(0, 7);
    const int row = random(0, 6);
    D::fillRect(static_cast<int16_t>(32 * column), static_cast<int16_t>(32 * row), 32, 32);

    const uint8_t halfW = D::width >> 1, halfH = D::height >> 1, fw = D::fontWidth, fh = D::fontHeight;
    D::color = 4;
    D::print(static_cast<uint8_t>(halfW - ((11 * fw) >> 1)), static_cast<uint8_t>(halfH - 40 - (fh >> 1)), "WELL DONE!");
    D::print(static_cast<uint8_t>(halfW - 9 * fw), static_cast<uint8_t>(halfH - 20 - (fh >> 1)), "You master Voran!");
    D::print(static_cast<uint8_t>(halfW - 8 * fw), static_cast<uint8_t>(halfH - (fh >> 1)), "Final Score:   ");
    D::print(Score, 10);
    D::print(static_cast<uint8_t>(halfW - ((19 * fw) >> 1)), static_cast<uint8_t>(halfH + 30 - (fh >> 1)),
             "Any key to restart");

    if (B::pressed(B::BTN_A) || B::pressed(B::BTN_B)) {
        D::persistence = 0;
        ssm = 0;
    }
    // Tested after A and B: the menu wins when both come in one frame.
    if (B::cBtn()) {
        D::persistence = 0;
        menuItem = 0;
        ssm = 3;
    }
}
