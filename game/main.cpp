// Power-on to power-off: start the console, then run one screen state per
// frame for as long as the console runs. The screen states talk to each other
// only through ssm.
#include "Globals.h"
#include "Handheld.h"

int main() {
    Handheld::Core::begin();
    Handheld::Core::setFrameRate(20);
    Handheld::Display::font = fontC64;
    Handheld::Display::setInvisibleColor(0);

    while (Handheld::Core::isRunning()) {
        if (!Handheld::Core::update(false, 0, 0, 220, 176)) continue;
        switch (ssm) {
        case 0:
            StateIntro();
            break;
        case 1:
            // Level set-up: nothing is drawn in this frame.
            InitTiles();
            ShuffleCount = static_cast<uint8_t>((LevelActive + 1) * 20);
            PlayerMoves = 0;
            ssm = 2;
            break;
        case 2:
            StateGame();
            break;
        case 3:
            StateMenu();
            break;
        case 4:
            StateVictory();
            break;
        case 5:
            StateOutro();
            break;
        case 6:
            StateGameOver();
            break;
        default:
            break;
        }
        ++FrameCount;
    }
    return 0;
}
