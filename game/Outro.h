// The outro's motion, one tile and one frame at a time, in single precision.
#pragma once

#include <cmath>

#include "Board.h"

inline constexpr float OutroPi = 3.14159274f;

inline float OutroSin(float a) { return std::sin(a); }
inline float OutroCos(float a) { return std::cos(a); }

// One step of the tile in board row `row`, column `column`.
void MoveOutroTile(Tile& t, int row, int column);
