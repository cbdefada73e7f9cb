// The board renderer: draws the board's tiles from a level's tile set, with
// frames, numbers, highlighted numbers and the blank as asked. It only reads
// the board.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "Board.h"
#include "BoardGeometry.h"
#include "Globals.h"
#include "Handheld.h"
#include "Levels.h"

// Generic over the tile set's shape; the grid is 4 x 4 whatever it holds.
template <size_t TileCount, size_t BytesPerTile>
void DrawTiles(const uint16_t* palette, const uint8_t (&tileSet)[TileCount][BytesPerTile], bool drawFrames,
               bool drawNumbers, bool highlight, bool drawBlank) {
    namespace D = Handheld::Display;
    D::load565Palette(palette);
    const int32_t x0 = BoardGeometry::Left;
    const int32_t y0 = BoardGeometry::Top;
    const uint8_t* base = &tileSet[0][0];
    for (int r = 0; r < 4; ++r) {
        const int dy = BoardGeometry::TileSide * r;
        for (int c = 0; c < 4; ++c) {
            const int dx = BoardGeometry::TileSide * c;
            const Tile& t = tiles[4 * r + c];
            if (!drawBlank && t.id == BlankId) continue;
            assert(t.id >= 0 && static_cast<size_t>(t.id) < TileCount);
            // Offset and displacement are summed in single precision before
            // the truncation, so -0.5 in column 1 lands on 39, not 40.
            const auto a = static_cast<int32_t>(static_cast<float>(dx) + t.x);
            const auto b = static_cast<int32_t>(static_cast<float>(dy) + t.y);
            const auto X = static_cast<int16_t>(x0 + a);
            const auto Y = static_cast<int16_t>(y0 + b);
            D::drawBitmap(X, Y, base + static_cast<size_t>(t.id) * BytesPerTile);
            if (drawFrames) {
                D::setColor(7);
                D::drawRect(X, Y, BoardGeometry::TileSide, BoardGeometry::TileSide);
            }
            if (drawNumbers) {
                if (highlight) D::setInvisibleColor(D::noInvisibleColor);
                D::setColor(static_cast<uint8_t>(TextColor), 0);
                D::print(static_cast<uint8_t>(x0 + a + D::fontWidth / 2), static_cast<uint8_t>(y0 + b + D::fontHeight / 2),
                         t.id + 1, 10);
                D::setColor(0, 0);
                D::setInvisibleColor(0);
            }
        }
    }
}

// Draws level `level`'s board and records its text colour and credit. A level
// outside 0..7 draws nothing and changes nothing.
void DrawLevel(int level, bool drawFrames, bool drawNumbers, bool highlight, bool drawBlank);
