// The board's rules. Records move whole, so a tile's displacement and motion
// travel with it, and the ids stay a permutation of 0..15.
#include "Board.h"

#include "Globals.h"
#include "Handheld.h"

#include <utility>

Tile tiles[16];

void InitTiles() {
    for (int i = 0; i < 16; ++i) {
        Tile& t = tiles[i];
        t.id = static_cast<int8_t>(i);
        t.color = static_cast<uint8_t>(i);
        t.x = 0;
        t.y = 0;
        // Two draws per cell, speed before angle, in cell order.
        t.speed = static_cast<float>(random(10, 20));
        t.angle = static_cast<float>(random(0, 6));
    }
}

bool MoveTiles(int8_t dRow, int8_t dCol) {
    int blank = 0;
    while (blank < 15 && tiles[blank].id != BlankId) ++blank;
    // As 8-bit unsigned values, -1 becomes 255: one comparison guards both
    // edges of each axis.
    const auto row = static_cast<uint8_t>(blank / 4 + dRow);
    const auto col = static_cast<uint8_t>(blank % 4 + dCol);
    if (row > 3 || col > 3) return false;
    std::swap(tiles[blank], tiles[row * 4 + col]);
    return true;
}

void ShuffleTiles() {
    static constexpr int8_t moves[4][2] = {{+1, 0}, {-1, 0}, {0, +1}, {0, -1}};
    for (;;) {
        const int d = random(0, 4);
        if (MoveTiles(moves[d][0], moves[d][1])) break;
    }
    --ShuffleCount;
}

bool TilesSolved() {
    if (ShuffleCount != 0) return false;
    for (int k = 0; k < 15; ++k)
        if (tiles[k].id != k) return false;
    return true;
}
