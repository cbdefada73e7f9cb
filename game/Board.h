// The 4 x 4 board of the 15-puzzle: its cells, the reset to the solved order,
// single moves, the shuffle's random moves and the solved test. The screens
// use these; drawing only reads the board.
#pragma once

#include <cstdint>

struct Tile {
    int8_t id;       // picture piece 0..15; 15 is the blank
    uint8_t color;   // equal to id after the reset, moves with the record
    float x;         // displacement from the cell, pixels, right is positive
    float y;         // displacement from the cell, pixels, down is positive
    float speed;     // scatter speed of the outro
    float angle;     // scatter direction of the outro, radians
};

inline constexpr int8_t BlankId = 15;

// Row-major: cell (row r, column c) is tiles[4 * r + c].
extern Tile tiles[16];

void InitTiles();
// Slides the tile at (blank row + dRow, blank column + dCol) into the blank.
// False, with the board unchanged, when that cell is off the board.
bool MoveTiles(int8_t dRow, int8_t dCol);
// One random legal move; counts ShuffleCount down by one.
void ShuffleTiles();
// ShuffleCount is 0 and cells 0..14 hold ids 0..14.
bool TilesSolved();
