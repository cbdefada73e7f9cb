// DrawLevel: the board of one level from the catalogue.
#include "Renderer.h"

void DrawLevel(int level, bool drawFrames, bool drawNumbers, bool highlight, bool drawBlank) {
    const LevelEntry* entry = FindLevel(level);
    if (!entry) return;
    DrawTiles(entry->palette, *entry->tiles, drawFrames, drawNumbers, highlight, drawBlank);
    TextColor = 7;
    AuthorActive = entry->credit;
}
