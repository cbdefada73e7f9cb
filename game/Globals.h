// The game's global state: the current screen, the counters and the texts
// every screen shares. All of it has static storage; nothing is allocated.
#pragma once

#include <cstdint>

#include "Board.h"

extern uint8_t ssm;             // current screen state, 0..6
extern uint16_t FrameCount;     // frames since power-on or since the last solve
extern int8_t LevelActive;      // current level 0..7 (8 on the final screen)
extern uint16_t PlayerMoves;    // moves made on the current level
extern uint16_t Score;          // running score of the game
extern uint8_t ShuffleCount;    // shuffle moves still to make
extern uint8_t menuItem;        // selected pause-menu row, 0..3
extern bool HighlightNumbers;   // tile numbers on an opaque background
extern int8_t TextColor;        // palette index of numbers and status line
extern const char* AuthorActive;  // credit of the level drawn last
extern const char* Menus[4];
extern const char* Info;

// How far the outro's motion can take a tile, which snapshots are held to:
// its displacement less than a screen's width either way (the walls turn it
// back), its speed from 0 up to the fastest start (it only slows down), and
// its angle, which each wall turns by at most pi, within this of 0 (the
// flights of outro_test stay within 30).
inline constexpr float TileReachPixels = 220;
inline constexpr float TileReachSpeed = 19;
inline constexpr float TileReachAngle = 256;

// What a level scores when it is left: (level + 1) * 1000 / (moves + 1).
uint16_t LevelScore(int8_t level, uint16_t moves);

// One handler per screen state, called once per frame while it is current.
void StateIntro();
void StateGame();
void StateMenu();
void StateVictory();
void StateOutro();
void StateGameOver();
