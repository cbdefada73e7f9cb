// The screen handlers that are still to be written. Each draws nothing yet,
// so the game shows empty frames in these states.
#include "Globals.h"

void StateMenu() {}
void StateVictory() {}
void StateOutro() {}
void StateGameOver() {}
