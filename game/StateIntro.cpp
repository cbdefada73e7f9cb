// The title screen: the title picture, "VORAN" above it and the author line
// below it in a cycling colour. Every frame starts a new game at level 0.
#include "Globals.h"
#include "Handheld.h"
#include "Levels.h"

void StateIntro() {
    namespace D = Handheld::Display;
    namespace B = Handheld::Buttons;
    D::load565Palette(Title_pal);
    D::drawBitmap(0, 20, Title);

    // Colour 0 is the invisible colour, so in three frames of every 45 the
    // texts are not drawn at all.
    const auto cycle = static_cast<uint8_t>(static_cast<uint16_t>(FrameCount / 3) % 15);
    D::color = cycle;
    D::print(static_cast<uint8_t>((D::width >> 1) - 3 * D::fontWidth), static_cast<uint8_t>(10 - (D::fontHeight >> 1)),
             "VORAN");
    D::color = cycle;
    D::print(static_cast<uint8_t>((D::width >> 1) - 7 * D::fontWidth),
             static_cast<uint8_t>(D::height - 10 - (D::fontHeight >> 1)), "@Marrowfields");

    LevelActive = 0;
    Score = 0;
    if (B::pressed(B::BTN_A) || B::pressed(B::BTN_B)) ssm = 1;
}
