// The eight levels: their pictures as tile sets, their palettes and credit
// lines, the title picture, and the catalogue that maps a level number to
// them. All of it is constant data, drawn from where it lies.
#pragma once

#include <cstdint>

inline constexpr int TileSize = 40;
inline constexpr int TileBytes = 2 + TileSize / 2 * TileSize;  // 802
inline constexpr int LevelCount = 8;

// One level's picture: 16 tile bitmaps, tile k the 40 x 40 piece at column
// k mod 4 and row k div 4.
using TileSet = uint8_t[16][TileBytes];

extern const TileSet Level0, Level1, Level2, Level3, Level4, Level5, Level6, Level7;
extern const uint16_t Level0_pal[16], Level1_pal[16], Level2_pal[16], Level3_pal[16];
extern const uint16_t Level4_pal[16], Level5_pal[16], Level6_pal[16], Level7_pal[16];
extern const uint8_t Title[2 + 110 * 132];
extern const uint16_t Title_pal[16];

struct LevelEntry {
    const TileSet* tiles;
    const uint16_t* palette;
    const char* credit;
};

// The entry of level `level`, or nullptr outside 0..7.
const LevelEntry* FindLevel(int level);
