// Where the board of 4 x 4 tiles lies on the screen. Three screens work it
// out, and their numbers differ on purpose: the play screen and the renderer
// put the 160 x 160 board centred across the screen and 12 rows from the top
// (the status line above it, 4 rows below); the outro's motion centres it
// down the screen too, 4 rows higher than the tiles are drawn, and turns a
// tile back when its drawn top-left corner passes the walls below; the
// level-complete screen's frame starts 2 rows above the picture and ends one
// column right of it. The frames the game draws depend on each of these.
#pragma once

#include <cstdint>

#include "Handheld.h"

namespace BoardGeometry {

inline constexpr int32_t TileSide = 40;
inline constexpr int32_t Side = 4 * TileSide;  // 160

// The board as the renderer draws it: its top-left pixel at (30, 12).
inline constexpr int32_t Left = (int32_t{Handheld::Display::width} - Side) / 2;
inline constexpr int32_t Top = int32_t{Handheld::Display::height} - Side - 4;

// The outro's motion: the board's origin at (30, 8), and the column and row
// at which a tile's drawn corner meets the right wall and the floor (181 and
// 137: 39 pixels before the screen's edge).
inline constexpr int32_t OutroLeft = Left;
inline constexpr int32_t OutroTop = (int32_t{Handheld::Display::height} - Side) / 2;
inline constexpr int32_t OutroRightWall = int32_t{Handheld::Display::width} - (TileSide - 1);
inline constexpr int32_t OutroFloor = int32_t{Handheld::Display::height} - (TileSide - 1);

// The level-complete screen's outline: corners (30, 10) and (190, 170).
inline constexpr int16_t FrameLeft = (Handheld::Display::width >> 1) - Side / 2;
inline constexpr int16_t FrameTop = 10;

static_assert(Left == 30 && Top == 12 && OutroTop == 8 && OutroRightWall == 181 && OutroFloor == 137 &&
              FrameLeft == 30);

}  // namespace BoardGeometry
