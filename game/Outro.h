// The outro's motion, one tile and one frame at a time, in single precision.
#pragma once

#include "Board.h"
#include "Trig.h"

inline constexpr float OutroPi = 3.14159274f;

// Our own sine and cosine, not the C library's: those differ between the
// desktop and the console in the last bit for some of the outro's angles.
inline void OutroSinCos(float a, float& sine, float& cosine) { SinCosF(a, sine, cosine); }

// One step of the tile in board row `row`, column `column`.
void MoveOutroTile(Tile& t, int row, int column);
