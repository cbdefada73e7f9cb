// The play screen: the shuffle played out one move per frame, then the
// player's moves, the highlight toggle, the level skip and the menu, with the
// status line above the board and the solved test at the end of the frame.
#include "Board.h"
#include "Globals.h"
#include "Handheld.h"
#include "Renderer.h"

namespace D = Handheld::Display;
namespace B = Handheld::Buttons;

namespace {

void PlayerInput() {
    // Every pressed direction is tried, each from where the last left the
    // blank; only the last one tried decides whether the frame counts a move.
    bool moved = false;
    if (B::pressed(B::BTN_UP)) moved = MoveTiles(+1, 0);
    if (B::pressed(B::BTN_DOWN)) moved = MoveTiles(-1, 0);
    if (B::pressed(B::BTN_LEFT)) moved = MoveTiles(0, +1);
    if (B::pressed(B::BTN_RIGHT)) moved = MoveTiles(0, -1);
    if (moved) ++PlayerMoves;

    if (B::upBtn() && B::aBtn()) ssm = 4;  // level skip; FrameCount is left alone
    if (B::pressed(B::BTN_B)) HighlightNumbers = !HighlightNumbers;
    if (B::cBtn()) {
        menuItem = 0;
        ssm = 3;
    }
}

void DrawGameGUI() {
    D::color = static_cast<uint8_t>(TextColor);
    D::setCursor(0, 2);
    D::print("Mov:");
    D::print(PlayerMoves, 10);

    D::color = static_cast<uint8_t>(TextColor);
    D::setCursor(static_cast<int16_t>((D::width - 9 * D::fontWidth) / 2), 2);
    D::print("Score:");
    D::print(Score, 10);

    D::color = static_cast<uint8_t>(TextColor);
    D::setCursor(static_cast<int16_t>(D::width - 5 * D::fontWidth), 2);
    D::print("Lvl:");
    D::print(LevelActive + 1, 10);
}

}  // namespace

void StateGame() {
    if (ShuffleCount != 0) {
        ShuffleTiles();
    } else {
        PlayerInput();
    }
    DrawLevel(LevelActive, true, true, HighlightNumbers, false);
    DrawGameGUI();
    // Last in the frame, so a solve wins over the level skip and the menu.
    if (TilesSolved()) {
        FrameCount = 0;
        ssm = 4;
    }
}
