// The firmware's synthetic frames of tiles (voran --worst-tiles): boards of
// 40 x 40 tiles drawn the way a board is drawn, at every alignment and clipped
// at every edge, each frame measured between the frame markers and then held
// to the per-pixel rule. See WorstTiles.cpp.
#pragma once

namespace Firmware {

// Draws every synthetic frame, writes one line a frame to standard output
// ("frame K: what it shows") and returns 0; on a frame whose bitmaps do not
// follow the rule, names the frame and its first wrong pixel on standard
// error and returns exitRunFailed.
int drawWorstTiles();

}  // namespace Firmware
