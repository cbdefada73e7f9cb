// Synthetic frames of tiles for measuring the drawing of a board on the
// console whatever the tiles' positions, which no script can cover: 16 tiles
// of 40 x 40 pixels, 802 bytes each and one after the other as a level's tile
// set lies (so at both of the source alignments a tile set gives), drawn
// through the real display calls in the order a board is drawn: the buffer
// cleared, then per tile its bitmap, its 41 x 41 outline in colour 7 and its
// number, plain or on its highlighted background (15 tiles with the
// invisible colour 0); the 16 tiles without outlines or numbers; and the 16
// with outlines and the invisible colour 255, over the last picture, as a
// board that is not cleared between frames. Each is laid out four ways at
// eight offsets of a pixel each, so that the tiles take every shift between
// source and buffer words: all on one spot (every row of every tile after
// the first over other colours, the dearest case), on the grid, in an
// overlapping cascade, and clipped at every edge and corner, partly and
// wholly off the screen. One more frame is a line of 25 characters, as long
// as a status line. Each frame is drawn between the frame markers, for the
// measuring plugin, then drawn again outside them with every bitmap drawn by
// the per-pixel rule instead, and the two pictures compared row by row.
#include "WorstTiles.h"

#include "Handheld.h"

#include "../core/FrameBuffer.h"
#include "Backend.h"
#include "Semihosting.h"
#include "Startup.h"
#include "Text.h"

#include <cstdint>
#include <cstring>

namespace Firmware {

namespace {

namespace D = Handheld::Display;
using Handheld::CoreInternal::frameBuffer;
using Handheld::Text;

constexpr int side = 40;
constexpr int tileBytes = 2 + side / 2 * side;  // 802
constexpr int tileCount = 16;

// Pixels of every colour, a quarter of them 0, from a fixed generator.
struct TileSet {
    uint8_t bytes[tileCount][tileBytes];
};
constexpr TileSet makeTiles() {
    TileSet t{};
    uint32_t seed = 2027;
    auto pixel = [&seed] {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = seed >> 24;
        return static_cast<uint8_t>((r & 3) == 0 ? 0 : 1 + (r >> 2) % 15);
    };
    for (auto& tile : t.bytes) {
        tile[0] = side;
        tile[1] = side;
        for (int k = 2; k < tileBytes; ++k) tile[k] = static_cast<uint8_t>(pixel() << 4 | pixel());
    }
    return t;
}
// Word-aligned, as a level's tile set is: tile k starts 2k bytes past a word.
alignas(4) constexpr TileSet tileSet = makeTiles();

enum Kind : uint8_t { numbersPlain, numbersHighlighted, pictureOnly, overLastPicture, kinds };
constexpr const char* kindName[kinds] = {"15 framed tiles numbered plain", "15 framed tiles numbered on a background",
                                         "16 tiles over the invisible colour 0", "16 framed opaque tiles"};
enum Layout : uint8_t { oneSpot, grid, cascade, clipped, layouts };
constexpr const char* layoutName[layouts] = {"on one spot", "on the grid", "in a cascade", "clipped at the edges"};
constexpr int offsets = 8;

struct Place {
    int16_t x, y;
};

// Tile i of a layout at offset v (0 .. 7 pixels).
Place place(Layout layout, int v, int i) {
    switch (layout) {
    case oneSpot:
        return {static_cast<int16_t>(90 + v), 60};
    case grid:
        return {static_cast<int16_t>(30 + side * (i % 4) + v), static_cast<int16_t>(12 + side * (i / 4))};
    case cascade:
        return {static_cast<int16_t>(8 + 10 * i + v), static_cast<int16_t>(4 + 9 * i)};
    default: {
        // Partly off each side and corner, by 1 to 39 pixels, then wholly
        // off (by a pixel, and as far as 16 bits go).
        const int16_t a = static_cast<int16_t>(v), far = static_cast<int16_t>(v % 2 ? 32767 : -32768);
        const Place edges[tileCount] = {
            {static_cast<int16_t>(-1 - a), 20},   {static_cast<int16_t>(-20 - a), 70},
            {static_cast<int16_t>(-32 - a), 120}, {static_cast<int16_t>(181 + a), 20},
            {static_cast<int16_t>(200 + a), 70},  {static_cast<int16_t>(212 + a), 120},
            {static_cast<int16_t>(60 + a), static_cast<int16_t>(-1 - a)},
            {static_cast<int16_t>(120 + a), static_cast<int16_t>(-30 - a)},
            {static_cast<int16_t>(60 + a), static_cast<int16_t>(137 + a)},
            {static_cast<int16_t>(120 + a), static_cast<int16_t>(168 + a)},
            {static_cast<int16_t>(-20 - a), static_cast<int16_t>(-20 - a)},
            {static_cast<int16_t>(200 + a), static_cast<int16_t>(-20 - a)},
            {static_cast<int16_t>(-20 - a), static_cast<int16_t>(156 + a)},
            {static_cast<int16_t>(200 + a), static_cast<int16_t>(156 + a)},
            {v % 2 ? static_cast<int16_t>(-40 - a) : static_cast<int16_t>(220 + a), far},
            {far, v % 2 ? static_cast<int16_t>(-40 - a) : static_cast<int16_t>(176 + a)},
        };
        return edges[i];
    }
    }
}

using BitmapFn = void (*)(int16_t, int16_t, const uint8_t*);

void byRule(int16_t x, int16_t y, const uint8_t* bitmap) {
    Handheld::CoreInternal::drawBitmapByRule(frameBuffer, D::height, x, y, bitmap, D::invisiblecolor);
}

// What the buffer holds before a frame: a fixed pattern of every colour, for
// the frames drawn over the last picture.
void startFrame() {
    uint32_t seed = 77;
    for (uint8_t& b : frameBuffer) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    D::setColor(0, 0);
    D::setInvisibleColor(0);
    D::setCursor(0, 0);
}

void drawBoard(Kind kind, Layout layout, int v, BitmapFn bitmap) {
    const bool numbers = kind == numbersPlain || kind == numbersHighlighted;
    const bool outlines = kind != pictureOnly;
    if (kind == overLastPicture)
        D::setInvisibleColor(D::noInvisibleColor);
    else
        D::clear();
    for (int i = 0; i < (numbers ? 15 : 16); ++i) {
        const Place p = place(layout, v, i);
        bitmap(p.x, p.y, tileSet.bytes[i]);
        if (outlines) {
            D::setColor(7);
            D::drawRect(p.x, p.y, side, side);
        }
        if (numbers) {
            if (kind == numbersHighlighted) D::setInvisibleColor(D::noInvisibleColor);
            D::setColor(7, 0);
            D::print(static_cast<uint8_t>(p.x + D::fontWidth / 2), static_cast<uint8_t>(p.y + D::fontHeight / 2),
                     i + 1, 10);
            D::setColor(0, 0);
            D::setInvisibleColor(0);
        }
    }
}

struct Frame {
    bool line;  // the line of text, not a board
    Kind kind;
    Layout layout;
    int offset;
};

void drawFrame(const Frame& f, BitmapFn bitmap) {
    if (f.line) {
        D::setColor(7, 0);
        D::print(0, 2, "Abcdefghij:12345 Mnop:678");
        return;
    }
    drawBoard(f.kind, f.layout, f.offset, bitmap);
}

Text describe(int number, const Frame& f) {
    Text t;
    t.add("frame ").add(uint64_t(number)).add(": ");
    if (f.line) return t.add("a line of 25 characters");
    return t.add(kindName[f.kind]).add(", ").add(layoutName[f.layout]).add(", offset ").add(uint64_t(f.offset));
}

// FNV-1a of each row of the buffer, one a row (on the stack: this mode's
// own, not the game's memory).
using RowHashes = uint32_t[D::height];

// The rows' hashes into rowHashes, or compared with them: the first row
// that differs, or -1.
int hashRows(RowHashes& rowHashes, bool compare) {
    for (int y = 0; y < D::height; ++y) {
        uint32_t h = 2166136261u;
        for (int k = 0; k < D::bytesPerRow; ++k) h = (h ^ frameBuffer[y * D::bytesPerRow + k]) * 16777619u;
        if (!compare)
            rowHashes[y] = h;
        else if (rowHashes[y] != h)
            return y;
    }
    return -1;
}

// The frame drawn for real inside the markers, then by the rule; false, with
// the first wrong pixel reported, when the two differ.
bool measureAndCheck(int number, const Frame& f) {
    RowHashes rowHashes;
    startFrame();
    voran_frame_begin();
    drawFrame(f, D::drawBitmap);
    voran_frame_end();
    hashRows(rowHashes, false);
    startFrame();
    drawFrame(f, byRule);
    const int y = hashRows(rowHashes, true);
    if (y < 0) return true;
    // Where in that row: the rule's row kept, the frame drawn again.
    uint8_t ruleRow[D::bytesPerRow];
    std::memcpy(ruleRow, frameBuffer + y * D::bytesPerRow, D::bytesPerRow);
    startFrame();
    drawFrame(f, D::drawBitmap);
    int x = 0;
    auto pixel = [](const uint8_t* row, int i) { return (i % 2 ? row[i / 2] : row[i / 2] >> 4) & 15; };
    const uint8_t* drawn = frameBuffer + y * D::bytesPerRow;
    while (x < D::width - 1 && pixel(drawn, x) == pixel(ruleRow, x)) ++x;
    Text line = describe(number, f);
    line.add(": pixel ").add(uint64_t(x)).add(",").add(uint64_t(y)).add(" is ").add(uint64_t(pixel(drawn, x)));
    line.add(", the rule gives ").add(uint64_t(pixel(ruleRow, x))).add(" (tile pixels from seed 2027)\n");
    Semihost::writeErr("voran: ");
    Semihost::writeErr(line.c_str());
    return false;
}

}  // namespace

int drawWorstTiles() {
    int number = 0;
    auto run = [&number](const Frame& f) {
        if (!measureAndCheck(number, f)) return false;
        Text line = describe(number++, f);
        line.add("\n");
        Semihost::writeOut(line.c_str());
        return true;
    };
    bool ok = run(Frame{true, numbersPlain, oneSpot, 0});
    for (int k = 0; ok && k < kinds; ++k)
        for (int l = 0; ok && l < layouts; ++l)
            for (int v = 0; ok && v < offsets; ++v)
                ok = run(Frame{false, static_cast<Kind>(k), static_cast<Layout>(l), v});
    startFrame();
    std::memset(frameBuffer, 0, D::bufferSize);
    return ok ? 0 : exitRunFailed;
}

}  // namespace Firmware
