// The outro's motion, one tile and one frame at a time, in single precision.
#pragma once

#include "Board.h"
#include "Trig.h"

inline constexpr float OutroPi = 3.14159274f;

// The correctly rounded sine and cosine, not the C library's: those differ
// between machines in the last bit for some of the outro's angles. Through
// the memo, as the tiles keep their angles for many frames.
inline void OutroSinCos(float a, float& sine, float& cosine) { MemoSinCosF(a, sine, cosine); }

// One step of the tile in board row `row`, column `column`.
void MoveOutroTile(Tile& t, int row, int column);
