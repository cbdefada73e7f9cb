// The board renderer at the pixel level, with a tile set made for the test
// (every tile one flat colour, never 0 or 7) so that positions, frames and
// numbers show up unmistakably, and with the real levels for DrawLevel.
#include "Board.h"
#include "Globals.h"
#include "Handheld.h"
#include "Renderer.h"
#include "support/FrameBuffer.h"
#include "support/ManualBackend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace D = Handheld::Display;

namespace {

uint8_t px(int x, int y) { return D::getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)); }

// Tile id k is a flat square of colour flat(k).
constexpr uint8_t flat(int id) { return static_cast<uint8_t>(id % 2 ? 3 : 9); }

uint8_t flatSet[16][802];
const uint16_t testPalette[16] = {0x0000, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777,
                                  0x8888, 0x9999, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0xEEEE, 0xFFFF};

class Renderer : public ::testing::Test, protected WithManualBackend {
protected:
    Renderer() {
        for (int k = 0; k < 16; ++k) {
            flatSet[k][0] = 40;
            flatSet[k][1] = 40;
            std::memset(&flatSet[k][2], flat(k) * 0x11, 800);
        }
        InitTiles();
        ShuffleCount = 0;
        TextColor = 7;
    }
    void draw(bool frames, bool numbers, bool highlight, bool blank) {
        D::setColor(0, 0);
        D::clear();
        DrawTiles(testPalette, flatSet, frames, numbers, highlight, blank);
    }
};

}  // namespace

TEST_F(Renderer, UndisplacedTilesAndNumbers) {
    std::swap(tiles[5], tiles[6]);  // ids 6 and 5 trade cells
    draw(false, false, false, true);
    for (int cell = 0; cell < 16; ++cell) {
        const int x = 30 + 40 * (cell % 4), y = 12 + 40 * (cell / 4);
        const uint8_t c = flat(tiles[cell].id);
        EXPECT_EQ(px(x, y), c) << "cell " << cell;
        EXPECT_EQ(px(x + 39, y + 39), c) << "cell " << cell;
    }
    EXPECT_EQ(px(29, 12), 0);
    EXPECT_EQ(px(190, 171), 0);
    EXPECT_EQ(px(30, 11), 0);
    EXPECT_EQ(px(189, 172), 0);
    EXPECT_EQ(D::palette()[9], 0x9999);

    // The numbers are the ids + 1, each at its tile's corner moved by (4, 4).
    const Frame tilesOnly = snapshot();
    draw(false, true, false, true);
    const Frame withNumbers = snapshot();
    // Printing leaves the invisible colour and both colours at 0.
    EXPECT_EQ(D::invisiblecolor, 0);
    EXPECT_EQ(D::color, 0);
    EXPECT_EQ(D::bgcolor, 0);
    std::memcpy(const_cast<uint8_t*>(D::buffer()), tilesOnly.data(), tilesOnly.size());
    D::setColor(7, 0);
    for (int cell = 0; cell < 16; ++cell)
        D::print(static_cast<uint8_t>(34 + 40 * (cell % 4)), static_cast<uint8_t>(16 + 40 * (cell / 4)), tiles[cell].id + 1, 10);
    EXPECT_TRUE(snapshot() == withNumbers);
}

TEST_F(Renderer, FramesFormALatticeAndOutlineTheBlank) {
    draw(true, false, false, true);
    auto onLine = [](int x, int y) {
        const bool xLine = (x - 30) % 40 == 0 && x >= 30 && x <= 190 && y >= 12 && y <= 172;
        const bool yLine = (y - 12) % 40 == 0 && y >= 12 && y <= 172 && x >= 30 && x <= 190;
        return xLine || yLine;
    };
    int wrong = 0;
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 220; ++x) {
            const bool line = onLine(x, y);
            if ((px(x, y) == 7) != line && wrong++ < 5) ADD_FAILURE() << "frame pixel wrong at " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);

    // Without the blank: nothing of cell 15, but its neighbours' frames
    // still run along its first column and first row.
    draw(true, true, false, false);
    for (int y = 133; y < 176; ++y)
        for (int x = 151; x < 220; ++x) ASSERT_EQ(px(x, y), 0) << x << "," << y;
    for (int y = 132; y <= 172; ++y) EXPECT_EQ(px(150, y), 7) << y;
    for (int x = 150; x <= 190; ++x) EXPECT_EQ(px(x, 132), 7) << x;
    EXPECT_EQ(px(110, 172), 7);  // the bottom line along cell 14 is there
    EXPECT_EQ(px(151, 172), 0);  // ... but not along the blank's cell
}

TEST_F(Renderer, HighlightedDigitsSitOnTheirCells) {
    // Tiles 9 .. 15 in the top row read 10 .. 16.
    for (int c = 0; c < 4; ++c) std::swap(tiles[c], tiles[12 + c]);
    draw(false, true, true, true);
    for (int c = 0; c < 4; ++c) {
        const int x = 34 + 40 * c, y = 16;
        const uint8_t tile = flat(tiles[c].id);
        for (int digit = 0; digit < 2; ++digit)
            for (int j = 0; j < 9; ++j)
                for (int i = 0; i < 8; ++i) {
                    const uint8_t v = px(x + 9 * digit + i, y + j);
                    ASSERT_TRUE(v == 0 || v == 7) << "cell " << c << " digit " << digit << " at " << i << "," << j;
                }
        for (int j = 0; j < 9; ++j) EXPECT_EQ(px(x + 8, y + j), tile) << "gap between the digits, cell " << c;
        EXPECT_EQ(px(x + 17, y), tile);
        EXPECT_EQ(px(x, y + 9), tile);
        EXPECT_EQ(px(x - 1, y), tile);
    }
    // The invisible colour is back at 0: the next bitmap skips index 0.
    EXPECT_EQ(D::invisiblecolor, 0);
    // Plain numbers have no background: only the digits' own pixels.
    draw(false, true, false, true);
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 17; ++i) {
            const uint8_t v = px(34 + i, 16 + j);
            EXPECT_TRUE(v == 7 || v == flat(tiles[0].id)) << i << "," << j;
        }
}

TEST_F(Renderer, DisplacementIsTruncatedAfterTheSum) {
    struct Case {
        float dx;
        int column;
        int drawnAt;  // screen x of the tile's left edge
    };
    const Case cases[] = {{-0.5f, 1, 30 + 39}, {0.99f, 1, 30 + 40}, {-40.5f, 0, 30 - 40}, {-0.5f, 0, 30}, {2.7f, 2, 30 + 82}};
    for (const Case& c : cases) {
        InitTiles();
        tiles[c.column].x = c.dx;
        tiles[c.column].y = -0.5f;  // row 0: 0 + -0.5 truncates to 0
        for (int k = 0; k < 16; ++k)
            if (k != c.column) tiles[k].id = 15;  // draw only the one tile
        draw(false, false, false, false);
        int left = 999, top = 999;
        for (int y = 0; y < 176; ++y)
            for (int x = 0; x < 220; ++x)
                if (px(x, y) != 0) left = std::min(left, x), top = std::min(top, y);
        EXPECT_EQ(left, std::max(0, c.drawnAt)) << "x " << c.dx << " in column " << c.column;
        EXPECT_EQ(top, 12) << "x " << c.dx << " in column " << c.column;
    }
}

TEST_F(Renderer, TilesAndFramesClipAtTheScreen) {
    for (int k = 1; k < 16; ++k) tiles[k].id = 15;
    tiles[0].x = -50.0f;  // 20 columns of the tile and its frame stay on screen
    tiles[0].y = -20.0f;
    draw(true, false, false, false);
    int colour = 0, frame = 0;
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 220; ++x) {
            colour += px(x, y) == flat(0);
            frame += px(x, y) == 7;
        }
    // The tile covers x -20..19 and y -8..31; its frame's left and top lines
    // are off screen, the right line x = 20 and the bottom line y = 32 stay.
    EXPECT_EQ(colour + frame, 21 * 33);
    EXPECT_EQ(px(20, 0), 7);
    EXPECT_EQ(px(0, 32), 7);
    EXPECT_EQ(px(19, 31), flat(0));

    tiles[0].x = -300.0f;
    draw(true, false, false, false);
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 220; ++x) ASSERT_EQ(px(x, y), 0);
    tiles[0].x = 0;
    tiles[0].y = 5000.0f;
    draw(true, false, false, false);
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 220; ++x) ASSERT_EQ(px(x, y), 0);
}

TEST_F(Renderer, NumberPositionIsCutToEightBits) {
    // The tile lies far below the screen, but its number's y, 12 + 240 + 4,
    // is taken modulo 256: the number shows at y = 0 over nothing.
    for (int k = 1; k < 16; ++k) tiles[k].id = 15;
    tiles[0].y = 240.0f;
    draw(true, true, true, false);
    const Frame withTile = snapshot();
    D::setColor(0, 0);
    D::clear();
    D::setInvisibleColor(D::noInvisibleColor);
    D::setColor(7, 0);
    D::print(34, 0, 1, 10);
    EXPECT_TRUE(snapshot() == withTile);
}

TEST_F(Renderer, LevelOutsideTheCatalogueDrawsNothing) {
    DrawLevel(2, true, true, false, false);
    const char* credit = AuthorActive;
    ASSERT_STREQ(credit, "by @osmeri");
    TextColor = 5;  // a value no draw leaves, to see that nothing stores into it
    D::setColor(0, 0);
    D::clear();
    uint16_t marker[16];
    for (int i = 0; i < 16; ++i) marker[i] = static_cast<uint16_t>(i * 3 + 1);
    D::load565Palette(marker);
    for (int level : {8, -1, 100, -128}) {
        DrawLevel(level, true, true, true, true);
        EXPECT_EQ(TextColor, 5) << level;
        EXPECT_EQ(AuthorActive, credit) << level;
        EXPECT_EQ(D::palette()[1], 4) << "a palette was loaded for level " << level;
        for (int y = 0; y < 176; ++y)
            for (int x = 0; x < 220; ++x) ASSERT_EQ(px(x, y), 0) << "level " << level;
    }
    DrawLevel(7, false, false, false, true);
    EXPECT_EQ(TextColor, 7);
    EXPECT_STREQ(AuthorActive, "by @tarvo");
}
